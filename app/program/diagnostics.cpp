#include "program/diagnostics.h"

#include <QCoreApplication>
#include <QDir>
#include <QSysInfo>
#include <exception>

#include "base/logger_helper.h"
#include "core/config.h"
#include "core/provisioning.h"
#include "os/network_proxy.h"
#include "engine/web_engine_runtime.h"

namespace Diagnostics {

QString startingMessage(bool verbose) {
    return QStringLiteral("%1 %2 starting on %3 with Qt %4 and %5%6; %7")
        .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion(),
             QSysInfo::prettyProductName(), QString::fromLatin1(qVersion()), WebEngineRuntime::description(),
             verbose ? QStringLiteral(", diagnostics from --verbose") : QString(), NetworkProxy::describe());
}

void begin(bool verbose) {
    if (verbose) {
        logger.setDiagnostics(true);
        try {
            logger.init(QDir(Config::defaultSupportDir()).filePath(QStringLiteral("logs")));
        } catch (const std::exception&) {
            // Start-up opens the file again once Config is ready, and fails there.
        }
    }
    logger.i(startingMessage(verbose));
}

void afterConfig() {
    // The report keys never appear in the log, whatever a line quotes.
    for (const char* key : {"/crypto/459/secretKey", "/crypto/460/secretKey", "/clientKey"}) {
        try {
            logger.addSecret(Provisioning::text(key));
        } catch (const std::exception&) {
            // Not provisioned: nothing to hide.
        }
    }
    if (Config::diagnostics() && !logger.diagnostics()) {
        logger.setDiagnostics(true);
        logger.i(QStringLiteral("diagnostics from config.ini"));
    }
    logger.i(QStringLiteral("support folder %1, region %2, language %3, app type %4")
                 .arg(Config::supportDir(),
                      Config::regionCode().isEmpty() ? QStringLiteral("unknown") : Config::regionCode(),
                      Config::appLanguageCode(), Config::appType()));
}

}  // namespace Diagnostics
