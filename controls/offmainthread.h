#pragma once

#include <QEventLoop>
#include <QThread>
#include <exception>
#include <memory>
#include <optional>

// `work` done in a thread of its own while the windows go on answering; its
// result, or its error thrown again here.
template <typename Work> auto offMainThread(Work work)
{
    std::optional<decltype(work())> result;
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            result = work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}
