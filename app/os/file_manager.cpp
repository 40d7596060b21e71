#include "os/file_manager.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

QString FileManager::program() {
#ifdef Q_OS_WIN
    // By its full path: a bare name is looked up in the program's and the
    // current folder first.
    return QDir(qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows"))).filePath(QStringLiteral("explorer.exe"));
#else
    return QStringLiteral("xdg-open");
#endif
}

QCoro::Task<> FileManager::openDirectory(QString path) {
    // Explorer does not take a path with forward slashes for a folder.
    if (QFileInfo(path).isDir()) QProcess::startDetached(program(), {QDir::toNativeSeparators(path)});
    co_return;
}
