#pragma once
// The one way to start a task that nobody awaits: its failure goes to the
// uncaught-error hook instead of vanishing inside the task.

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <optional>
#include <type_traits>
#include <exception>
#include <functional>
#include <vector>

namespace Async {

using UncaughtErrorHook = std::function<void(std::exception_ptr)>;

// Installed by start-up; before that a failure is printed to stderr.
void setUncaughtErrorHook(UncaughtErrorHook hook);
void reportUncaught(std::exception_ptr error);

// Starts (or keeps running) a task that nobody awaits.
void spawn(QCoro::Task<> task);

// Awaits every task, then rethrows the first failure among them, if any.
QCoro::Task<> whenAll(std::vector<QCoro::Task<>> tasks);

// Runs a nested event loop until the task ends and returns its result or
// rethrows its failure (Async::waitFor would hang on a failure).
template <typename T>
T waitFor(QCoro::Task<T> task);

// Message text of an exception_ptr ("unknown error" for non-std exceptions).
QString describe(std::exception_ptr error);

template <typename T>
T waitFor(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    std::exception_ptr error;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result.emplace(0);
            } else {
                result.emplace(co_await std::move(task));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto wrapper = run();
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace Async
