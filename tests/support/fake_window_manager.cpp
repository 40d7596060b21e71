#include "support/fake_window_manager.h"

#include "base/async.h"

namespace {
QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
QString sizeText(QSize size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}
}  // namespace

QCoro::Task<> FakeWindowManager::record(QString call) {
    calls << call;
    co_return;
}

QCoro::Task<> FakeWindowManager::ensureInitialized() {
    return record(QStringLiteral("ensureInitialized"));
}

QCoro::Task<> FakeWindowManager::waitUntilReadyToShow(WindowOptions options,
                                                      ReadyCallback callback) {
    calls << QStringLiteral("waitUntilReadyToShow");
    readyOptions = options;
    _ready = std::move(callback);
    co_return;
}

void FakeWindowManager::becomeReady() {
    if (_ready) Async::spawn(_ready());
}

QCoro::Task<> FakeWindowManager::setResizable(bool resizable) {
    return record(QStringLiteral("setResizable(%1)").arg(boolText(resizable)));
}

QCoro::Task<> FakeWindowManager::setMinimizable(bool minimizable) {
    return record(QStringLiteral("setMinimizable(%1)").arg(boolText(minimizable)));
}

QCoro::Task<> FakeWindowManager::setMaximizable(bool maximizable) {
    return record(QStringLiteral("setMaximizable(%1)").arg(boolText(maximizable)));
}

QCoro::Task<> FakeWindowManager::setOpacity(double opacity) {
    opacities.push_back(opacity);
    return record(QStringLiteral("setOpacity(%1)").arg(opacity));
}

QCoro::Task<> FakeWindowManager::setSize(QSize size) {
    return record(QStringLiteral("setSize(%1)").arg(sizeText(size)));
}

QCoro::Task<> FakeWindowManager::setMinimumSize(QSize size) {
    return record(QStringLiteral("setMinimumSize(%1)").arg(sizeText(size)));
}

QCoro::Task<> FakeWindowManager::center() { return record(QStringLiteral("center")); }

QCoro::Task<> FakeWindowManager::focus() { return record(QStringLiteral("focus")); }

QCoro::Task<> FakeWindowManager::show() { return record(QStringLiteral("show")); }

QCoro::Task<> FakeWindowManager::setPlacement(WindowPlacement placement) {
    const QRect& r = placement.geometry;
    return record(QStringLiteral("setPlacement(%1,%2 %3%4)")
                      .arg(r.x())
                      .arg(r.y())
                      .arg(sizeText(r.size()), placement.maximized ? QStringLiteral(" maximized") : QString()));
}
