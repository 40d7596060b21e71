#pragma once
// The one way to start a task that nobody awaits: its failure goes to the
// uncaught-error hook instead of vanishing inside the task.

#include <QCoro/QCoroTask>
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

// Message text of an exception_ptr ("unknown error" for non-std exceptions).
QString describe(std::exception_ptr error);

}  // namespace Async
