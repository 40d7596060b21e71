#pragma once
// Runs a task to its end in a nested event loop and rethrows its failure
// (QCoro::waitFor alone never returns when the task throws).

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>
#include <type_traits>

template <typename T>
T awaitTask(QCoro::Task<T> task) {
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([&]() -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (...) {
                error = std::current_exception();
            }
        }());
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        QCoro::waitFor([&]() -> QCoro::Task<> {
            try {
                result = co_await std::move(task);
            } catch (...) {
                error = std::current_exception();
            }
        }());
        if (error) std::rethrow_exception(error);
        return std::move(*result);
    }
}
