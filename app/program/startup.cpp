#include "program/startup.h"

#include <QDebug>
#include <QTextStream>
#include <exception>
#include <map>
#include <utility>
#include <vector>

#include "base/async.h"
#include "base/clock.h"
#include "base/logger_helper.h"
#include "generated/assets/scripts.h"
#include "core/config.h"
#include "telemetry/aliyun_sls_helper.h"
#include "telemetry/event_tracking_helper.h"
#include "offline_cache/http_cache_helper.h"
#include "offline_cache/intercept_handler.h"
#include "desktop/notification_helper.h"
#include "desktop/plugin_helper.h"
#include "desktop/system_tray_helper.h"
#include "web_shell/webview_helper.h"
#include "desktop/window_helper.h"
#include "os/application.h"
#include "os/color_scheme.h"
#include "os/stack_trace.h"
#include "program/diagnostics.h"

namespace Startup {
namespace {
QCoro::Task<> initLogger(QString logDir) {
    logger.init(logDir);
    co_return;
}

QtMessageHandler previousMessageHandler = nullptr;

void onFatalMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) onMainContextError(message, QString());
    if (previousMessageHandler) previousMessageHandler(type, context, message);
}

// Identical errors (same text, same stack) are reported once per window.
class RepeatFilter {
public:
    bool firstInWindow(const QString& text, const StackTrace::Frames& frames, const QDateTime& now) {
        std::erase_if(_seen, [&](const auto& entry) { return entry.second.addMSecs(kRepeatedErrorWindow.count()) <= now; });
        const auto [entry, fresh] = _seen.try_emplace({text, frames}, now);
        if (fresh && _seen.size() > kMaxRemembered) _seen.erase(_seen.begin());
        return fresh;
    }

private:
    static constexpr std::size_t kMaxRemembered = 256;
    std::map<std::pair<QString, StackTrace::Frames>, QDateTime> _seen;
};

RepeatFilter& repeatedUiErrors() {
    static RepeatFilter filter;
    return filter;
}

[[noreturn]] void onTerminate() {
    const std::exception_ptr error = std::current_exception();
    onMainContextError(error ? Async::describe(error) : QStringLiteral("terminate called"), QString());
    std::abort();
}
}  // namespace

QCoro::Task<> initConfig() {
    const PluginHelperFacts facts = co_await PluginHelper::getScreenSizeAndRegion();
    co_await Config::init(facts.screenSize, facts.regionCode);
    ColorSchemes::choose(Config::getIniConfig(QStringLiteral("ColorScheme")));
}

QCoro::Task<> initComponents() {
    co_await initConfig();
    // config.ini may switch diagnostics on before the logger starts below.
    Diagnostics::afterConfig();

    // Started in this order; each runs until its first wait, then all proceed together.
    std::vector<QCoro::Task<>> group;
    group.push_back(initLogger(Config::logDir()));
    group.push_back(WebViewHelper::init(Assets::scripts().ajaxHook + Assets::scripts().documentStart,
                                        Config::screenSize(), Config::webviewUserAgent(),
                                        Config::webviewDataDir(), Config::webviewInspectable()));
    group.push_back(EventTrackingHelper::init(Config::userDataDir()));
    group.push_back(HttpCacheHelper::init(Config::httpCacheDir()));
    group.push_back(WindowHelper::init());
    group.push_back(SystemTrayHelper::init());
    co_await Async::whenAll(std::move(group));
    // Each feature's bridge handlers, before the first view exists.
    InterceptHandler::registerBridgeHandler();
    NotificationHelper::init();
}

QCoro::Task<> initErrorHandle() {
    LumoraApplication::setUiErrorHook(onUiError);
    Async::setUncaughtErrorHook(onUncaughtAsyncError);
    std::set_terminate(onTerminate);
    previousMessageHandler = qInstallMessageHandler(onFatalMessage);
    co_return;
}

// Error texts may quote what they failed on (an answer holding a token): they
// leave the process masked, like every line of the log.
void onUiError(std::exception_ptr error) {
    const QString text = logger.masked(Async::describe(error));
    // A handler that fails on every paint would otherwise report every frame.
    if (!repeatedUiErrors().firstInWindow(text, StackTrace::capture(), Clock::instance().now())) return;
    QTextStream(stderr) << "UI error: " << text << Qt::endl;
    logger.e(QStringLiteral("UI error"), text);
    // The stack at this call is named while the window goes on; the remote
    // record leaves once it is, with the time of the error.
    sls.e(text, QString::fromLatin1(kUiErrorTag));
}

void onUncaughtAsyncError(std::exception_ptr error) {
    const QString text = logger.masked(Async::describe(error));
    logger.e(QStringLiteral("Uncaught asynchronous error"), text);
    QTextStream(stderr) << "Unhandled exception: " << text << Qt::endl;
}

void onMainContextError(const QString& errorText, const QString& stackText) {
    const QString text = logger.masked(errorText) + u'\n' + stackText;
    logger.e(QStringLiteral("Uncaught error"), text);
    // The process ends right after this hook: the next start sends the record.
    AliyunSLSHelper::instance().keepError(text, QString::fromLatin1(kMainContextErrorTag));
}

QString startedMessage(qint64 elapsedMs) {
    return QStringLiteral("app started, cost: %1ms").arg(elapsedMs);
}

}  // namespace Startup
