#include "support/engine_harness.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

#include "generated/assets/scripts.h"
#include "engine/web_engine_page.h"
#include "engine/web_engine_view.h"
#include "engine/web_popup_window.h"
#include "offline_cache/intercept_handler.h"
#include "support/test_env.h"
#include "support/x_desktop.h"

namespace EngineHarness {
void initOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    static QTemporaryDir dataDir;
    QCoro::waitFor(WebViewHelper::init(Assets::scripts().ajaxHook + Assets::scripts().documentStart,
                                       QSizeF(1920, 1080), QStringLiteral("LumoraWebView/6.2.0 (Test) Lumora/1.0.0"),
                                       dataDir.filePath(QStringLiteral("webview")), std::nullopt));
}

}  // namespace EngineHarness

std::optional<NavigationActionPolicy> HostRecorder::onWebViewShouldOverrideUrlLoading(
    WebView* popupView, const NavigationAction& action, std::function<void()> hide) {
    return navigationPolicy ? navigationPolicy(popupView, action, std::move(hide)) : std::nullopt;
}

QCoro::Task<> HostRecorder::onWebViewDownloadFile(QByteArray bytes, std::optional<QString> filename,
                                                  std::optional<QString> extension) {
    downloads.push_back({bytes, filename.value_or(QString()), extension.value_or(QString())});
    if (downloadFile) co_await downloadFile(std::move(bytes), std::move(filename), std::move(extension));
}

void HostRecorder::onWebViewSaveDownload(FileDownload& download, std::optional<QString> filename,
                                         std::optional<QString> extension) {
    if (saveDownload) saveDownload(download, std::move(filename), std::move(extension));
}

void HostRecorder::onWebViewDownloadFailed(const QString& reason) {
    if (downloadFailed) downloadFailed(reason);
}

std::optional<WebViewInterceptResponse> HostRecorder::onWebViewInterceptRequest(
    const std::optional<WebViewInterceptRequest>& request) {
    if (!request) return std::nullopt;
    intercepts.push_back(*request);
    return policy ? policy(*request) : std::nullopt;
}

namespace {
HostRecorder*& currentHost() {
    static HostRecorder* host = nullptr;
    return host;
}
}  // namespace

std::string EngineHarness::tryPage(const char* name) {
    QByteArray page = TestEnv::readFile(QStringLiteral(LUMORA_SOURCE_DIR "/tools/service_sim/web/try-%1.html")
                                            .arg(QString::fromUtf8(name)));
    page.replace("{{CONFIG}}", "{}");
    return page.toStdString();
}

QList<WebPopupWindow*> EngineHarness::popupWindows() {
    QList<WebPopupWindow*> popups;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* popup = dynamic_cast<WebPopupWindow*>(widget)) popups << popup;
    return popups;
}

MainView::MainView(HostRecorder& host, const QString& url) : _host(host), _downloads(host) {
    EngineHarness::initOnce();
    // The offline cache's handler asks the newest view's host, while it lives.
    currentHost() = &host;
    InterceptHandler::registerBridgeHandler([](const std::optional<WebViewInterceptRequest>& request) {
        return currentHost() ? currentHost()->onWebViewInterceptRequest(request) : std::nullopt;
    });
    const std::size_t stops = host.loadStops.size();
    _view = static_cast<WebEngineView*>(WebViewHelper::createWebView(host, nullptr, url));
    _view->resize(1024, 700);
    _view->show();
    _loaded = waitUntil([&] { return host.loadStops.size() > stops; });
}

bool MainView::focusPage(QWidget* window, WebEngineView* view) {
    window->show();
    if (!waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); })) return false;
    XDesktop::focus(window->winId());
    view->setFocus();
    return waitUntil([&] {
        QWidget* proxy = view->focusProxy();
        return view->hasFocus() || (proxy && proxy->hasFocus());
    });
}

MainView::~MainView() {
    delete _view;
    if (currentHost() == &_host) currentHost() = nullptr;
}

bool MainView::load(const QString& url) {
    const std::size_t stops = _host.loadStops.size();
    QCoro::waitFor(_host.controller->loadUrl(url));
    return waitUntil([&] { return _host.loadStops.size() > stops; });
}

std::optional<nlohmann::ordered_json> MainView::eval(const QString& expression, ScriptWorld world) {
    return QCoro::waitFor(_view->webPage()->evaluateJavascript(expression, world));
}

std::optional<nlohmann::ordered_json> MainView::waitForValue(const QString& expression,
                                                            std::chrono::milliseconds timeout) {
    std::optional<nlohmann::ordered_json> value;
    waitUntil([&] { return (value = eval(expression)).has_value(); }, timeout);
    return value;
}
