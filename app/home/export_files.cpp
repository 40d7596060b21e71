#include "home/export_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/logger_helper.h"
#include "base/whole_file.h"
#include "core/config.h"
#include "i18n/i18n.h"
#include "os/file_system.h"

namespace {
const QString kRecordSuffix = QStringLiteral(".place");
const QString kEngineSuffix = QStringLiteral(".download");
// The file a move into another disk's folder writes before it takes the
// chosen name: short, so any chosen name still fits beside it.
const QRegularExpression kPartName(QStringLiteral("^\\.lumora-[0-9a-f]{12}\\.part$"));

QSet<QString>& owned() {
    static QSet<QString> names;
    return names;
}

QString randomHex(int digits) {
    QString text;
    while (text.size() < digits) text += QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0');
    return text.left(digits);
}

// The reason a file operation failed, as the user can act on it.
QString describe(int error, const QString& folder, const QString& systemText) {
    switch (error) {
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return I18N::tr(QStringLiteral("There is not enough free space on the disk."));
        case EACCES:
        case EPERM:
        case EROFS:
            return I18N::tr(QStringLiteral("Files cannot be saved in the folder %1.")).arg(QDir::toNativeSeparators(folder));
        case ENAMETOOLONG:
            return I18N::tr(QStringLiteral("The file name is too long. Please choose a shorter name."));
        case ENOENT:
            return I18N::tr(QStringLiteral("The folder %1 does not exist.")).arg(QDir::toNativeSeparators(folder));
        default:
            return systemText;
    }
}

QString describe(const std::error_code& error, const QString& folder) {
    return describe(error.category() == std::generic_category() || error.category() == std::system_category()
                        ? error.value()
                        : 0,
                    folder, QString::fromLocal8Bit(error.message()));
}

// Copies into the target's folder under a short name that a record in the
// program's folder names, then gives it the chosen name.
bool copyInto(const QString& temporary, const QString& target, QString* reason) {
    const QString dir = QFileInfo(target).absolutePath();
    const QString part = QDir(dir).filePath(QStringLiteral(".lumora-%1.part").arg(randomHex(12)));
    const QString record = temporary + kRecordSuffix;
    {
        QFile file(record);
        if (!file.open(QIODevice::WriteOnly) || file.write(part.toUtf8()) != part.toUtf8().size() || !file.flush()) {
            const int error = errno;
            QFile::remove(record);
            *reason = describe(error, QFileInfo(record).absolutePath(), file.errorString());
            return false;
        }
    }
    const auto fail = [&](int error, const QString& systemText) {
        QFile::remove(part);
        QFile::remove(record);
        *reason = describe(error, dir, systemText);
        return false;
    };
    QFile in(temporary);
    QFile out(part);
    if (!in.open(QIODevice::ReadOnly)) return fail(errno, in.errorString());
    // Unbuffered: a full disk shows at the write that meets it.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return fail(errno, out.errorString());
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) return fail(errno, out.errorString());
    }
    if (in.error() != QFileDevice::NoError) return fail(errno, in.errorString());
    if (!out.flush()) return fail(errno, out.errorString());
    // On the disk before it takes the user's file's place: a crash must not
    // leave a short file under the chosen name.
    if (!WholeFile::syncToDisk(out)) return fail(errno, out.errorString());
    out.close();
    QFile::setPermissions(part, QFile::permissions(temporary));
    std::error_code error;
    std::filesystem::rename(FileSystem::nativePath(part), FileSystem::nativePath(target), error);
    if (error) return fail(error.value(), QString::fromLocal8Bit(error.message()));
    QFile::remove(record);
    QFile::remove(temporary);
    return true;
}
}  // namespace

int ExportFiles::nameLength(const QString& name) { return FileSystem::nameLength(name); }

QString ExportFiles::fitName(const QString& name, int maxLength) {
    if (nameLength(name) <= maxLength) return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    QString extension = dot > 0 ? name.mid(dot) : QString();
    // An "extension" that takes most of the room is part of the name.
    if (nameLength(extension) > maxLength / 4) extension.clear();
    const QString base = name.left(name.size() - extension.size());
    const int room = maxLength - nameLength(extension);
    // Whole characters only, as the user sees them (a base letter with its
    // marks, an emoji with its modifiers).
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, base);
    qsizetype cut = 0;
    for (qsizetype next = boundaries.toNextBoundary(); next > 0; next = boundaries.toNextBoundary()) {
        if (nameLength(base.left(next)) > room) break;
        cut = next;
    }
    return base.left(cut).trimmed() + extension;
}

QString ExportFiles::folder() {
    QString dir;
    if (!Config::supportDir().isEmpty()) {
        dir = QDir(Config::supportDir()).filePath(QStringLiteral("exports"));
    } else {
        // Before the configuration exists (never in the program): a folder of this process.
        static const auto fallback = std::make_unique<QTemporaryDir>();
        dir = fallback->path();
    }
    if (!QFileInfo(dir).isDir()) QDir().mkpath(dir);
    return dir;
}

QString ExportFiles::newTemporary() {
    const QString path = QDir(folder()).filePath(randomHex(16));
    owned().insert(path);
    return path;
}

void ExportFiles::release(const QString& temporary) {
    if (temporary.isEmpty()) return;
    QFile::remove(temporary);
    QFile::remove(temporary + kEngineSuffix);
    QFile::remove(temporary + kRecordSuffix);
    owned().remove(temporary);
}

bool ExportFiles::place(const QString& temporary, const QString& target, QString* reason) {
    const QFileInfo info(target);
    const QString dir = info.absolutePath();
    if (nameLength(info.fileName()) > maxNameLength) {
        *reason = describe(ENAMETOOLONG, dir, QString());
        return false;
    }
    if (!QFileInfo(dir).isDir()) {
        *reason = describe(ENOENT, dir, QString());
        return false;
    }
    // On the disk before it takes the user's file's place, as a copy is (a
    // file that is not there fails at the rename).
    if (QFile file(temporary);
        file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) && !WholeFile::syncToDisk(file)) {
        *reason = describe(errno, QFileInfo(temporary).absolutePath(), file.errorString());
        return false;
    }
    // A replaced file keeps who may read and write it, never that it runs:
    // the page chose the bytes.
    constexpr QFileDevice::Permissions kRun =
        QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QFile::setPermissions(temporary, (info.isFile() ? info.permissions() : QFile::permissions(temporary)) & ~kRun);
    std::error_code error;
    std::filesystem::rename(FileSystem::nativePath(temporary), FileSystem::nativePath(target), error);
    if (!error) return true;
    if (error == std::errc::cross_device_link) return copyInto(temporary, target, reason);
    *reason = describe(error, dir);
    return false;
}

void ExportFiles::removeLeftovers() {
    const QDir dir(folder());
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QString temporary = entry.filePath();
        for (const QString& suffix : {kRecordSuffix, kEngineSuffix})
            if (temporary.endsWith(suffix)) temporary.chop(suffix.size());
        if (owned().contains(temporary)) continue;
        if (entry.fileName().endsWith(kRecordSuffix)) {
            QFile record(entry.filePath());
            const QString part = record.open(QIODevice::ReadOnly) ? QString::fromUtf8(record.readAll()) : QString();
            // Only the file this record names, and only under a name of the program's own.
            if (kPartName.match(QFileInfo(part).fileName()).hasMatch() && QFile::remove(part))
                logger.w(QStringLiteral("removed an unfinished export: ") + part);
        }
        QFile::remove(entry.filePath());
    }
}
