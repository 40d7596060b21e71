#include "platform/file_system.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <QDir>
#include <QProcess>
#endif

std::filesystem::path FileSystem::nativePath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

int FileSystem::nameLength(const QString& name) {
#ifdef Q_OS_WIN
    return int(name.size());
#else
    return int(QFile::encodeName(name).size());
#endif
}

bool FileSystem::hide(const QString& path) {
#ifdef Q_OS_WIN
    return QProcess::execute(QStringLiteral("attrib"), {QStringLiteral("+H"), QDir::toNativeSeparators(path)}) == 0;
#else
    return QFileInfo(path).fileName().startsWith(u'.');
#endif
}
