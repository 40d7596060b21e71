#include "base/common_helper.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QUuid>

#include "base/clock.h"
#include "base/whole_file.h"

QCoro::Task<bool> CommonHelper::saveFile(QByteArray bytes, QString path, QString* error) {
    co_return WholeFile::write(path, bytes, error);
}

QString CommonHelper::formatTimestamp() {
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(Clock::instance().now().toLocalTime(), QStringLiteral("yyyyMMdd_HHmmss"));
}

QString CommonHelper::getFileNameFromDatetime() { return formatTimestamp(); }

QCoro::Task<> CommonHelper::deleteDirectory(QString path) {
    if (QFileInfo(path).isDir()) QDir(path).removeRecursively();
    co_return;
}

QString CommonHelper::formatDuration(int offsetSeconds) {
    const int minutes = std::abs(offsetSeconds) / 60;
    return QStringLiteral("%1%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString CommonHelper::getTimezone() {
    const int offset = QDateTime::currentDateTime().offsetFromUtc();
    return (offset < 0 ? QStringLiteral("GMT-") : QStringLiteral("GMT+")) + formatDuration(offset);
}

QString CommonHelper::getUUID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }
