#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTextStream>

#include "base/async.h"
#include "base/logger_helper.h"
#include "core/config.h"
#include "core/provisioning.h"
#include "telemetry/aliyun_sls_helper.h"
#include "os/application.h"
#include "desktop/command_line.h"
#include "os/console.h"
#include "os/network_proxy.h"
#include "desktop/plugin_registrant.h"
#include "os/leaving.h"
#include "os/process_exit.h"
#include "os/quit_signals.h"
#include "desktop/single_instance.h"
#include "desktop/window_helper.h"
#include "engine/spell_check.h"
#include "engine/web_engine_runtime.h"
#include "os/window_manager.h"
#include "program/program.h"
#include "program/diagnostics.h"
#include "program/heap_trim.h"
#include "program/startup.h"

namespace {
// Start-up that fails before the root view says so, above the launch window
// when there is one, and ends the program.
void failStartup(const QString& text) {
    QTextStream(stderr) << "Lumora could not start: " << text << Qt::endl;
    QMessageBox::critical(WindowManager::instance().window(), QStringLiteral("Lumora"),
                          QStringLiteral("Lumora could not start.\n\n") + text);
    ProcessExit::exit(1);
}

QCoro::Task<> startUp(Program& program, QElapsedTimer stopwatch, InstanceRequest atStart) {
    try {
        co_await Startup::initComponents();
        co_await Startup::initErrorHandle();
    } catch (...) {
        failStartup(Async::describe(std::current_exception()));
        co_return;
    }
    const QString message = Startup::startedMessage(stopwatch.elapsed());
    logger.i(message);
    // The first remote record loads the TLS library and takes the UI thread
    // a moment: it waits until the first page is on screen.
    WindowHelper::whenShown(qApp, [message] {
        sls.i(message);
        Async::spawn(AliyunSLSHelper::instance().sendKept());
    });

    program.show(atStart);
    HeapTrim::start();
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral(LUMORA_APP_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMORA_APP_VERSION));
    Console::attachToParent();
    // Help and version need no display, no engine and no support folder.
    if (const auto early = CommandLine::early(argc, argv)) {
        QTextStream(stdout) << (*early == CommandLine::Action::help ? CommandLine::usage() : CommandLine::version());
        return 0;
    }
    WebEngineRuntime::registerUrlSchemes();
    // The installed desktop entry: launchers group the windows under it.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.corvane.lumora"));
    LumoraApplication app(argc, argv);
    SpellCheckDictionaries::useOwnFolder();
    // Qt has taken its own options out by now.
    const CommandLine commandLine = CommandLine::parse(QCoreApplication::arguments());
    if (commandLine.action == CommandLine::Action::error) {
        QTextStream(stderr) << "lumora: " << commandLine.error << Qt::endl << CommandLine::usage();
        return 2;
    }
    // Before the first request and the engine's profile: every request leaves
    // through the proxy the system names.
    NetworkProxy::useSystemSettings();
    Diagnostics::begin(commandLine.verbose);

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
        if (instance.activateRunning(std::chrono::milliseconds(1500), commandLine.request) ||
            !instance.claim(std::chrono::milliseconds(3000)))
            return 0;
    }
    // Owns the root view from the end of start-up to the end of the program.
    Program program;
    instance.setOnRequest([&program](const InstanceRequest& request) { program.handle(request); });
    // Log-out, Ctrl+C and a closed terminal end the program like Quit, but
    // nobody is there to answer the page.
    QuitSignals::install([](int) { Leaving::exitAfterLeaving(0, Leaving::Ask::nobody); });
    PluginRegistrant::registerPlugins();

    QElapsedTimer stopwatch;
    stopwatch.start();
    Async::spawn(startUp(program, stopwatch, commandLine.request));
    const int code = app.exec();
    program.close(code);
    return code;
}
