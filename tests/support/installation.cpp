/*
 * Runs cmake's install step into a prefix and reads back the desktop entry it left there. run
 * reports every outcome of a child process as a ToolResult, and install turns a bad one into an
 * exception. desktopCommand builds on desktopEntry, which reads the file anew on each call, so
 * install has to come first.
 */
#include "support/installation.h"

#include <QDir>
#include <QProcess>
#include <stdexcept>

#include "support/test_env.h"

namespace Installation {

ToolResult run(const QString& program, const QStringList& arguments,
               std::chrono::milliseconds timeout) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolResult result;
    // A program that could not be started lands here too, so a missing tool and a timeout both
    // leave exitCode at -1; errorString tells them apart.
    if (!process.waitForFinished(static_cast<int>(timeout.count()))) {
        process.kill();
        process.waitForFinished(5000);
        result.output = program + QStringLiteral(" did not finish: ") + process.errorString();
        return result;
    }
    result.output = QString::fromUtf8(process.readAll());
    // After a crash exitCode stays -1, because QProcess gives a meaningful code only for a normal
    // exit.
    if (process.exitStatus() == QProcess::NormalExit) result.exitCode = process.exitCode();
    return result;
}

void install(const QString& prefix) {
    const auto result = run(QStringLiteral(LUMORA_CMAKE_COMMAND),
                            {QStringLiteral("--install"), QStringLiteral(LUMORA_BINARY_DIR),
                             QStringLiteral("--prefix"), prefix});
    if (result.exitCode != 0)
        throw std::runtime_error("cmake --install failed:\n" + result.output.toStdString());
}

QString desktopEntryPath(const QString& prefix) {
    return QDir(prefix).filePath(QStringLiteral("share/applications/") + kAppId +
                                 QStringLiteral(".desktop"));
}

QString metainfoPath(const QString& prefix) {
    return QDir(prefix).filePath(QStringLiteral("share/metainfo/") + kAppId +
                                 QStringLiteral(".metainfo.xml"));
}

QMap<QString, QString> desktopEntry(const QString& prefix) {
    QMap<QString, QString> keys;
    bool inEntry = false;
    for (const auto& raw :
         QString::fromUtf8(TestEnv::readFile(desktopEntryPath(prefix))).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            // Any other group header switches this off again, so an Exec in a later group cannot
            // replace the main one.
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const auto equals = line.indexOf(u'=');
        // indexOf gives -1 without an equals sign and 0 for an empty key; both are dropped. Only
        // the first sign splits: "Exec=app --x=1" yields the value "app --x=1".
        if (!inEntry || line.startsWith(u'#') || equals <= 0) continue;
        keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

QString desktopCommand(const QString& prefix) {
    return desktopEntry(prefix).value(QStringLiteral("Exec")).section(u' ', 0, 0);
}

}  // namespace Installation
