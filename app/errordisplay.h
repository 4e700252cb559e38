#pragma once

#include <QString>
#include <exception>

// The one error display: the program sets it as the guard's error hook
// (controls/guard.h), so an error any action raises is shown in a box
// captioned with the application's title, and the program goes on.
namespace ErrorDisplay {

// The message as shown: a full stop is added when the last character sorts
// after it.
QString withFullStop(const QString &message);
void show(const std::exception &error);
// The box for a failure during start-up, before the event loop runs.
void showStartupFailure(const std::exception &error);

} // namespace ErrorDisplay
