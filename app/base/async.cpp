#include "base/async.h"

#include <QDebug>
#include <memory>
#include <stdexcept>

#include "base/replaceable.h"
#include "base/spawned_tasks.h"

namespace Async {
namespace {
UncaughtErrorHook& hook() {
    static UncaughtErrorHook instance;
    return instance;
}

QCoro::Task<> guarded(QCoro::Task<> task, std::shared_ptr<int> running) {
    if (running) ++*running;
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaught(std::current_exception());
    }
    if (running) --*running;
}
}  // namespace

void setUncaughtErrorHook(UncaughtErrorHook h) { hook() = std::move(h); }

void reportUncaught(std::exception_ptr error) {
    if (hook()) {
        hook()(error);
        return;
    }
    qWarning().noquote() << "Uncaught asynchronous error:" << describe(error);
}

void spawn(QCoro::Task<> task) {
    const SpawnedTasks* watched = Replaceable<SpawnedTasks>::replacement();
    guarded(std::move(task), watched ? watched->running : nullptr);
}

QCoro::Task<> whenAll(std::vector<QCoro::Task<>> tasks) {
    std::exception_ptr first;
    for (auto& task : tasks) {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

QString describe(std::exception_ptr error) {
    if (!error) return QStringLiteral("no error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace Async
