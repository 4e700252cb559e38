#pragma once

#include <QObject>
#include <QString>
#include <exception>
#include <functional>

// The one error display: every action runs inside guarded(), which shows an
// error it raised in a box captioned with the application's title and goes
// on. Exceptions never cross Qt's own code.
namespace ErrorDisplay {

// The executable's file name without its directory, cut at its first full
// stop, every character after the first in lower case.
QString titleOf(const QString &executablePath);
// The title of the running executable: the caption of every error box.
QString applicationTitle();
// The message as shown: a full stop is added when the last character sorts
// after it.
QString withFullStop(const QString &message);
void show(const std::exception &error);
// The box for a failure during start-up, before the event loop runs.
void showStartupFailure(const std::exception &error);

} // namespace ErrorDisplay

// Runs `action`; an exception it throws is shown by the error display.
void guarded(const std::function<void()> &action);

// Connects `signal` to a handler of the window, run inside the guard.
template <typename Sender, typename Signal, typename Receiver>
void connectAction(Sender *sender, Signal signal, Receiver *receiver, void (Receiver::*handler)())
{
    QObject::connect(sender, signal, receiver, [receiver, handler]() { guarded([&] { (receiver->*handler)(); }); });
}
