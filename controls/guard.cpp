/*
 * Holds one program-wide hook and turns a std::exception thrown by an action into a call of it;
 * anything else thrown passes through.
 */
#include "controls/guard.h"

#include <QDebug>
#include "data/logging.h"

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
            qCWarning(lcErrors, "%s", error.what());
    }
}
