#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTextStream>

#include "global/async.h"
#include "global/provisioning.h"
#include "helpers/aliyun_sls_helper.h"
#include "helpers/logger_helper.h"
#include "pages/home/view.h"
#include "platform/application.h"
#include "platform/plugin_registrant.h"
#include "platform/web_engine_runtime.h"
#include "startup.h"

namespace {
// Start-up that fails before the root view says so and ends the program.
[[noreturn]] void failStartup(const QString& text) {
    QTextStream(stderr) << "Lumora could not start: " << text << Qt::endl;
    QMessageBox::critical(nullptr, QStringLiteral("Lumora"), QStringLiteral("Lumora could not start.\n\n") + text);
    std::exit(1);
}

QCoro::Task<> startUp(QElapsedTimer stopwatch) {
    try {
        co_await Startup::initComponents();
        co_await Startup::initErrorHandle();
    } catch (...) {
        failStartup(Async::describe(std::current_exception()));
    }
    const QString message = Startup::startedMessage(stopwatch.elapsed());
    logger.i(message);
    sls.i(message);

    // The root view lives as long as the process.
    (new IndexPage())->show();
}
}  // namespace

int main(int argc, char** argv) {
    WebEngineRuntime::registerUrlSchemes();
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral(LUMORA_APP_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMORA_APP_VERSION));
    LumoraApplication app(argc, argv);

    try {
        Provisioning::load(Provisioning::defaultPath());
    } catch (const std::exception& e) {
        failStartup(QString::fromUtf8(e.what()));
    }
    PluginRegistrant::registerPlugins();

    QElapsedTimer stopwatch;
    stopwatch.start();
    Async::spawn(startUp(stopwatch));
    return app.exec();
}
