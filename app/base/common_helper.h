#pragma once
// Small shared operations: saving a download, time stamps and the time zone,
// deleting folders, random identifiers. The file manager that opens a folder
// is the platform's (platform/file_manager).

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

class CommonHelper {
public:
    // Replaces the file whole, atomically. Never throws; answers whether the
    // bytes were written, and the reason when they were not.
    static QCoro::Task<bool> saveFile(QByteArray bytes, QString path, QString* error = nullptr);
    static QString getFileNameFromDatetime();
    // yyyyMMdd_HHmmss of the clock's current local time.
    static QString formatTimestamp();
    static QCoro::Task<> deleteDirectory(QString path);
    // "GMT+0800" for the local zone at this instant.
    static QString getTimezone();
    // An offset in seconds as "HHMM" of its absolute value.
    static QString formatDuration(int offsetSeconds);
    static QString getUUID();
};
