#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTextStream>

#include "global/async.h"
#include "global/config.h"
#include "global/provisioning.h"
#include "helpers/aliyun_sls_helper.h"
#include "helpers/logger_helper.h"
#include "helpers/window_helper.h"
#include "pages/home/view.h"
#include "platform/application.h"
#include "platform/plugin_registrant.h"
#include "platform/process_exit.h"
#include "platform/quit_signals.h"
#include "platform/single_instance.h"
#include "platform/web_engine_runtime.h"
#include "platform/window_manager.h"
#include "shutdown.h"
#include "startup.h"

namespace {
// Start-up that fails before the root view says so, above the launch window
// when there is one, and ends the program.
void failStartup(const QString& text) {
    QTextStream(stderr) << "Lumora could not start: " << text << Qt::endl;
    QMessageBox::critical(WindowManager::instance().window(), QStringLiteral("Lumora"),
                          QStringLiteral("Lumora could not start.\n\n") + text);
    ProcessExit::exit(1);
}

QCoro::Task<> startUp(QElapsedTimer stopwatch) {
    try {
        co_await Startup::initComponents();
        co_await Startup::initErrorHandle();
    } catch (...) {
        failStartup(Async::describe(std::current_exception()));
        co_return;
    }
    const QString message = Startup::startedMessage(stopwatch.elapsed());
    logger.i(message);
    sls.i(message);
    Async::spawn(AliyunSLSHelper::instance().sendKept());

    // The root view lives until the program ends (Shutdown::closeAll).
    (new IndexPage())->show();
}
}  // namespace

int main(int argc, char** argv) {
    WebEngineRuntime::registerUrlSchemes();
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral(LUMORA_APP_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMORA_APP_VERSION));
    // The installed desktop entry: launchers group the windows under it.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.corvane.lumora"));
    LumoraApplication app(argc, argv);

    try {
        Provisioning::load(Provisioning::defaultPath());
    } catch (const std::exception& e) {
        failStartup(QString::fromUtf8(e.what()));
        return 1;
    }

    // One program per support folder: a later start shows the running one's
    // window and ends before it opens anything for writing.
    SingleInstance instance(Config::defaultSupportDir());
    if (QDir().mkpath(Config::defaultSupportDir()) && !instance.claim()) {
        // A program that is ending holds the lock a moment without answering:
        // this start then goes on once it has gone.
        if (instance.activateRunning(std::chrono::milliseconds(1500)) ||
            !instance.claim(std::chrono::milliseconds(3000)))
            return 0;
    }
    instance.setOnActivate([] {
        if (WindowManager::instance().window()) WindowHelper::showWindow();
    });
    // Log-out, Ctrl+C and a closed terminal end the program like Quit.
    QuitSignals::install([](int) { ProcessExit::exit(0); });
    PluginRegistrant::registerPlugins();

    QElapsedTimer stopwatch;
    stopwatch.start();
    Async::spawn(startUp(stopwatch));
    const int code = app.exec();
    Shutdown::closeAll(code);
    return code;
}
