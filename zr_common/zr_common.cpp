/*
 * Forwards the program's calls to the current platform instance. The two queries await the reply
 * and pass on its exceptions, while openUrl lets its call run detached.
 */
#include "zr_common/zr_common.h"

#include <QDebug>

#include "zr_common/zr_common_platform_interface.h"

namespace {
// Runs on by itself; nobody observes how opening an address ends.
QCoro::Task<> runDetached(QCoro::Task<> task) {
    // With no one awaiting this task, a failure is logged here or lost.
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        qWarning().noquote() << "openUrl failed:" << e.what();
    }
}
}  // namespace

QCoro::Task<> ZrCommon::openUrl(QString url) {
    (void)runDetached(ZrCommonPlatform::instance().openUrl(std::move(url)));
    co_return;
}

QCoro::Task<std::optional<QString>> ZrCommon::getSystemRegion() {
    co_return co_await ZrCommonPlatform::instance().getSystemRegion();
}

QCoro::Task<embedding::Value> ZrCommon::getScreenSize() {
    co_return co_await ZrCommonPlatform::instance().getScreenSize();
}
