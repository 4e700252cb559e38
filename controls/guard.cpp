#include "controls/guard.h"

#include <QDebug>

namespace {

ErrorHook &errorHook()
{
    static ErrorHook hook;
    return hook;
}

} // namespace

void setErrorHook(ErrorHook hook)
{
    errorHook() = std::move(hook);
}

void guarded(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &error) {
        if (errorHook())
            errorHook()(error);
        else
            qWarning("%s", error.what());
    }
}
