#include "base/whole_file.h"

#include <QDir>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

#include "base/logger_helper.h"

// The bytes reach the disk before the new file takes the old one's place: a
// file system that reserves its blocks late says it is full only here.
bool WholeFile::syncToDisk(QFileDevice& file) {
#ifdef Q_OS_WIN
    return ::_commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

bool WholeFile::write(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    // Qt 6.4's commit() answers true after a flush that failed for a full
    // disk, and puts the empty file in place of the old one: every step is
    // checked before the commit.
    bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
    QString reason = file.errorString();
    if (written && !syncToDisk(file)) {
        written = false;
        reason = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (written && file.commit()) return true;
    if (written) reason = file.errorString();
    else file.cancelWriting();
    logger.e(QStringLiteral("%1 is not written; its previous content is kept").arg(QDir::toNativeSeparators(path)),
             reason);
    if (error) *error = reason;
    return false;
}
