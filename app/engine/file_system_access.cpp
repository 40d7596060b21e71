#include "engine/file_system_access.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEnginePage>

namespace {
QString plainPath(const QString& path) { return QFileInfo(path).absoluteFilePath(); }
}  // namespace

FileSystemAccess::FileSystemAccess(QWebEnginePage* page, OriginCheck mayAccess)
    : QObject(page), _mayAccess(std::move(mayAccess)) {
    connect(page, &QWebEnginePage::fileSystemAccessRequested, this, &FileSystemAccess::answer);
}

QString FileSystemAccess::savePlace(const QString& proposed) {
    // The page's suggested name is a name: any folder in it goes.
    const QFileInfo place(proposed);
    QString folder = place.absolutePath();
    if (!place.isAbsolute() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // A dialog given a folder that is not there opens in the working folder.
    if (!QDir(folder).exists()) folder = QDir::homePath();
    return QDir(folder).filePath(place.fileName());
}

QStringList FileSystemAccess::askWhereToSave(QWidget* parent, const QString& proposed) {
    const QString file = QFileDialog::getSaveFileName(parent, QString(), savePlace(proposed));
    if (file.isEmpty()) return {};
    notePicked({file});
    return {file};
}

void FileSystemAccess::notePicked(const QStringList& files) {
    for (const QString& file : files) _picked.insert(plainPath(file));
}

void FileSystemAccess::answer(QWebEngineFileSystemAccessRequest request) {
    // A folder is never granted: its picker names no file, and a folder
    // handle reaches every file below it.
    const QUrl file = request.filePath();
    // The engine names the file by its path alone, or as a file address.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.path();
    const bool picked = request.handleType() == QWebEngineFileSystemAccessRequest::File && !path.isEmpty() &&
                        file.host().isEmpty() && _picked.contains(plainPath(path));
    if (picked && _mayAccess && _mayAccess(request.origin())) request.accept();
    else request.reject();
}
