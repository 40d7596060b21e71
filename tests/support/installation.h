#pragma once
// The program as a desktop meets it once installed: a tree made with
// cmake --install, the keys of its desktop entry, and the system's own tools
// run on what was installed.

#include <QMap>
#include <QString>
#include <QStringList>
#include <chrono>

namespace Installation {
// The name of the desktop entry, the icon and the AppStream component.
inline const QString kAppId = QStringLiteral("com.corvane.lumora");

struct ToolResult {
    int exitCode = -1;  // -1: it did not start or did not finish in time
    QString output;     // standard output and error together
};
ToolResult run(const QString& program, const QStringList& arguments,
               std::chrono::milliseconds timeout = std::chrono::minutes(2));

// cmake --install of the test build into the prefix; throws with cmake's words when it fails.
void install(const QString& prefix);

QString desktopEntryPath(const QString& prefix);
QString metainfoPath(const QString& prefix);
// The keys of the entry's [Desktop Entry] group; empty when there is no entry.
QMap<QString, QString> desktopEntry(const QString& prefix);
// The program the entry's Exec names, without its field codes and arguments.
QString desktopCommand(const QString& prefix);
}  // namespace Installation
