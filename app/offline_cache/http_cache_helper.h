#pragma once
// The offline answer store: the newest cacheable API answer for each
// (url, method, userId), in one SQLite file in the cache folder.

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

#include "offline_cache/http_cache_model.h"

class HttpCacheHelper {
public:
    // Opens the store in `directory`, creating it when needed; a second call
    // throws. A damaged database file is set aside, renamed with a time stamp,
    // and an empty store takes its place.
    static QCoro::Task<> init(QString directory);
    // The newest record for the key's url, method and userId (exact, case-
    // sensitive matches). Throws on a database error.
    static std::optional<HttpCacheModel> get(const HttpCacheModel& key);
    // Inserts the record, or replaces the one with its key, keeping that id.
    // The write is committed before the call returns; only the result is
    // delivered through the task. On failure nothing of the write remains.
    static QCoro::Task<qint64> put(HttpCacheModel record);

    // Closes the store at the end of the program: the write-ahead log is
    // folded into the database file. Lookups and writes fail afterwards.
    static void close();

    // The database file inside the directory given to init.
    static QString databasePath(const QString& directory);
};
