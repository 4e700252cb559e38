#pragma once

#include <QObject>
#include <exception>
#include <functional>

// Every action runs inside guarded(): an exception it throws goes to the
// error hook, which the program sets at start-up to its error display, and
// the action's caller carries on. Exceptions never cross Qt's own code.
using ErrorHook = std::function<void(const std::exception &error)>;

// Sets where guarded() sends an error; with none set it is only logged.
void setErrorHook(ErrorHook hook);

// Runs `action`; an exception it throws goes to the error hook.
void guarded(const std::function<void()> &action);

// Connects `signal` to a handler of the window, run inside the guard.
template <typename Sender, typename Signal, typename Receiver>
void connectAction(Sender *sender, Signal signal, Receiver *receiver, void (Receiver::*handler)())
{
    QObject::connect(sender, signal, receiver, [receiver, handler]() { guarded([&] { (receiver->*handler)(); }); });
}
