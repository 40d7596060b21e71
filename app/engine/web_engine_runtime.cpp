/*
 * Locates the engine's helper process, reports engine versions and registers the response scheme.
 * The version is withheld unless the helper is an executable file, whereas the description comes
 * from the library alone.
 */
#include "engine/web_engine_runtime.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#include "engine/web_response_scheme.h"

QString WebEngineRuntime::helperProcessPath() {
    // The engine itself honours this variable before its install folder.
    const QString configured = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!configured.isEmpty()) return configured;
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("/QtWebEngineProcess.exe");
#else
    const QString name = QStringLiteral("/QtWebEngineProcess");
#endif
    return QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + name;
}

std::optional<QString> WebEngineRuntime::version() {
    const QFileInfo helper(helperProcessPath());
    // The library can be linked and still be unable to show a page without its helper, so a folder
    // or a file without execute permission at that path also counts as no engine.
    if (!helper.isFile() || !helper.isExecutable()) return std::nullopt;
    return QString::fromLatin1(qWebEngineChromiumVersion());
}

QString WebEngineRuntime::description() {
    return QStringLiteral("Qt WebEngine %1 (Chromium %2, security patches of %3)")
        .arg(QString::fromLatin1(qWebEngineVersion()), QString::fromLatin1(qWebEngineChromiumVersion()),
             QString::fromLatin1(qWebEngineChromiumSecurityPatchVersion()));
}

void WebEngineRuntime::registerUrlSchemes() { WebResponseScheme::registerScheme(); }
