#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QTest>

#include <exception>
#include <functional>
#include <optional>

namespace mivo::test {

// Spins the event loop until `done` holds or the deadline passes; no bare sleeps in tests.
// Objects given to deleteLater go as they would in the application's own loop: a view's
// discarded delegates must not linger where a test looks for items.
inline bool waitFor(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qSleep(1);
    }
    return true;
}

// Runs a task to its end on this thread's event loop and hands back its value or rethrows its
// exception. (QCoro::waitFor hangs when the task throws.)
template<typename T> T run(QCoro::Task<T> task, int timeoutMs = 15000)
{
    std::optional<T> value;
    std::exception_ptr failure;
    bool finished = false;
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    };
    auto running = wrapper();
    if (!waitFor([&] { return finished; }, timeoutMs))
        qFatal("task did not finish in time");
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*value);
}

inline void run(QCoro::Task<> task, int timeoutMs = 15000)
{
    std::exception_ptr failure;
    bool finished = false;
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    };
    auto running = wrapper();
    if (!waitFor([&] { return finished; }, timeoutMs))
        qFatal("task did not finish in time");
    if (failure)
        std::rethrow_exception(failure);
}

// The exception a task ends with, or none when it succeeds.
template<typename E, typename T> std::optional<E> failureOf(QCoro::Task<T> task)
{
    try {
        run(std::move(task));
    } catch (const E &e) {
        return e;
    }
    return std::nullopt;
}

} // namespace mivo::test
