#include "support/fake_window_manager.h"

#include "global/async.h"

namespace {
QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
QString sizeText(QSize size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }
}  // namespace

FakeWindowManager::FakeWindowManager() { WindowManager::setInstance(this); }
FakeWindowManager::~FakeWindowManager() { WindowManager::setInstance(nullptr); }

QCoro::Task<> FakeWindowManager::ensureInitialized() {
    calls << QStringLiteral("ensureInitialized");
    co_return;
}

QCoro::Task<> FakeWindowManager::waitUntilReadyToShow(WindowOptions options, ReadyCallback callback) {
    calls << QStringLiteral("waitUntilReadyToShow");
    readyOptions = options;
    _ready = std::move(callback);
    co_return;
}

void FakeWindowManager::becomeReady() {
    if (_ready) Async::spawn(_ready());
}

QCoro::Task<> FakeWindowManager::setResizable(bool resizable) {
    calls << QStringLiteral("setResizable(%1)").arg(boolText(resizable));
    co_return;
}

QCoro::Task<> FakeWindowManager::setMinimizable(bool minimizable) {
    calls << QStringLiteral("setMinimizable(%1)").arg(boolText(minimizable));
    co_return;
}

QCoro::Task<> FakeWindowManager::setMaximizable(bool maximizable) {
    calls << QStringLiteral("setMaximizable(%1)").arg(boolText(maximizable));
    co_return;
}

QCoro::Task<> FakeWindowManager::setOpacity(double opacity) {
    calls << QStringLiteral("setOpacity(%1)").arg(opacity);
    opacities.push_back(opacity);
    co_return;
}

QCoro::Task<> FakeWindowManager::setSize(QSize size) {
    calls << QStringLiteral("setSize(%1)").arg(sizeText(size));
    co_return;
}

QCoro::Task<> FakeWindowManager::setMinimumSize(QSize size) {
    calls << QStringLiteral("setMinimumSize(%1)").arg(sizeText(size));
    co_return;
}

QCoro::Task<> FakeWindowManager::center() {
    calls << QStringLiteral("center");
    co_return;
}

QCoro::Task<> FakeWindowManager::focus() {
    calls << QStringLiteral("focus");
    co_return;
}

QCoro::Task<> FakeWindowManager::show() {
    calls << QStringLiteral("show");
    co_return;
}
