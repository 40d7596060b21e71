/*
 * Keeps copies of server answers in one SQLite file, through one connection that the whole process
 * shares. init opens it and may replace a damaged file with a new one; get and put then reach it
 * through openStore until close. A record is found by url, method and user id, and put overwrites
 * the row it finds under that key instead of adding another. Failed opens, reads and writes throw
 * SqliteError, whose code tells init whether the file may be set aside. Statements are prepared
 * once and reused, so each call must reset those it steps.
 */
#include "offline_cache/http_cache_helper.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <memory>
#include <set>
#include <sqlite3.h>
#include <stdexcept>
#include <string>

#include "base/clock.h"
#include "base/logger_helper.h"

namespace {
// Runs at each opening, so both statements must accept what already exists. The index is not
// unique: it is the lookup in write that keeps a key to one row.
const char* const kSchema =
    R"(CREATE TABLE IF NOT EXISTS "HttpCacheModel" (
         "id" INTEGER PRIMARY KEY, "body" TEXT, "contentType" TEXT, "createdAt" INTEGER,
         "method" TEXT, "url" TEXT, "userId" INTEGER);
       CREATE INDEX IF NOT EXISTS "HttpCacheModel_key"
         ON "HttpCacheModel" ("url", "method", "userId", "createdAt" DESC);)";

// Served by the key index alone: one seek, the newest record first.
const char* const kLookup =
    R"(SELECT "id", "body", "contentType", "createdAt" FROM "HttpCacheModel"
       WHERE "url" = ?1 AND "method" = ?2 AND "userId" = ?3 ORDER BY "createdAt" DESC LIMIT 1)";
// The id is the table's rowid, which the index already holds, so this lookup does not load the
// body.
const char* const kLookupId =
    R"(SELECT "id" FROM "HttpCacheModel"
       WHERE "url" = ?1 AND "method" = ?2 AND "userId" = ?3 ORDER BY "createdAt" DESC LIMIT 1)";
// A null id conflicts with nothing and inserts a row; the id of an existing row turns the insert
// into an update.
const char* const kWrite =
    R"(INSERT INTO "HttpCacheModel" ("id", "body", "contentType", "createdAt", "method", "url", "userId")
       VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)
       ON CONFLICT ("id") DO UPDATE SET "body" = excluded."body", "contentType" = excluded."contentType",
         "createdAt" = excluded."createdAt", "method" = excluded."method", "url" = excluded."url",
         "userId" = excluded."userId")";

class SqliteError : public std::runtime_error {
public:
    // The low byte of an extended code is its primary code: 267 & 0xff is 11, SQLITE_CORRUPT, so
    // damagedFile sees every variant. The message is copied here, before unwinding can close the
    // handle; without a handle the general text for the code is used.
    SqliteError(sqlite3* db, int code, const std::string& what, bool unusableFile = false)
        : std::runtime_error("HttpCacheHelper: " + what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code))),
          code(code & 0xff),
          unusableFile(unusableFile) {}
    // Only a damaged file, or one the store cannot use, is replaced; every
    // other failure stops start-up.
    bool damagedFile() const { return unusableFile || code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }
    int code;
    bool unusableFile;
};

const std::set<std::string> kColumns{"id", "body", "contentType", "createdAt", "method", "url", "userId"};

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Resets a statement when a call leaves it, so no read stays open.
class Use {
public:
    explicit Use(sqlite3_stmt* statement) : _statement(statement) {}
    // The reset repeats the error of the last step, which the caller has already checked, so its
    // result is ignored.
    ~Use() { sqlite3_reset(_statement); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

private:
    sqlite3_stmt* _statement;
};

// The text is fetched before its length, because sqlite3_column_bytes then counts the bytes of
// that UTF-8 form. SQL NULL gives a null string.
QString columnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column)) : QString();
}

class Store {
public:
    explicit Store(const QString& path) {
        sqlite3* raw = nullptr;
        // NOMUTEX leaves out the connection's own lock, so two threads must not use the store at
        // once.
        const int opened = sqlite3_open_v2(path.toUtf8().constData(), &raw,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        // SQLite usually hands out a handle even when opening fails; owning it before the check
        // closes it on the throw.
        _db.reset(raw);
        if (opened != SQLITE_OK) throw SqliteError(raw, opened, "cannot open " + path.toStdString());
        // A lock held by another connection is waited for up to 1000 ms before a call fails as
        // busy.
        sqlite3_busy_timeout(raw, 1000);
        // Before anything is written: a file of another layout stays as it was.
        checkLayout();
        // WAL: a crash never leaves half a write. NORMAL syncs at checkpoints, not at
        // every commit: a power cut may drop the newest answers (copies of server data)
        // but never corrupts the file, and the UI thread does not wait for the disk.
        exec("PRAGMA journal_mode = WAL");
        exec("PRAGMA synchronous = NORMAL");
        // Reads straight from the mapped file: a lookup costs its few page visits, no copies.
        exec("PRAGMA mmap_size = 268435456");
        exec(kSchema);
        // Prepared after the schema has run, since SQLite can't compile a statement for a table
        // that does not exist yet.
        _lookup = prepare(kLookup);
        _lookupId = prepare(kLookupId);
        _write = prepare(kWrite);
        // IMMEDIATE takes the write lock at the start, so no other connection can write between
        // the key lookup and the upsert.
        _begin = prepare("BEGIN IMMEDIATE");
        _commit = prepare("COMMIT");
        _rollback = prepare("ROLLBACK");
    }

    std::optional<HttpCacheModel> get(const HttpCacheModel& key) {
        sqlite3_stmt* statement = _lookup.get();
        Use use(statement);
        const Key bound(statement, key, _db.get());
        const int stepped = sqlite3_step(statement);
        if (stepped == SQLITE_DONE) return std::nullopt;
        if (stepped != SQLITE_ROW) throw SqliteError(_db.get(), stepped, "lookup failed");
        std::optional<qint64> createdAt;
        // Reading NULL as an integer would give 0, so the type is tested to keep "no time" apart
        // from time 0.
        if (sqlite3_column_type(statement, 3) != SQLITE_NULL) createdAt = sqlite3_column_int64(statement, 3);
        // The column texts are copied into the result before the statement is reset, which would
        // invalidate them.
        return HttpCacheModel::stored(sqlite3_column_int64(statement, 0), key.url, key.method,
                                      columnText(statement, 1), key.userId, createdAt, columnText(statement, 2));
    }

    qint64 put(const HttpCacheModel& record) {
        // Stands outside the try: when the transaction did not begin, there is nothing to roll
        // back.
        step(_begin.get(), "cannot begin the write");
        try {
            const qint64 id = write(record);
            step(_commit.get(), "cannot commit the write");
            return id;
        } catch (...) {
            sqlite3_stmt* rollback = _rollback.get();
            Use use(rollback);
            // The result is ignored so that the caller gets the first error, not one from the
            // rollback.
            sqlite3_step(rollback);
            throw;
        }
    }

private:
    // Binds url, method and userId as ?1, ?2, ?3; the texts live as long as this.
    class Key {
    public:
        // Both UTF-8 copies are members because the statement keeps pointers to them; as
        // temporaries they would be gone before the step.
        Key(sqlite3_stmt* statement, const HttpCacheModel& key, sqlite3* db)
            : _url(key.url.toUtf8()), _method(key.method.toUtf8()) {
            bindText(statement, 1, _url, db);
            bindText(statement, 2, _method, db);
            check(db, sqlite3_bind_int64(statement, 3, key.userId), "cannot bind the key");
        }

    private:
        QByteArray _url;
        QByteArray _method;
    };

    static void check(sqlite3* db, int result, const char* what) {
        if (result != SQLITE_OK) throw SqliteError(db, result, what);
    }

    // SQLITE_STATIC makes SQLite read the caller's bytes without copying, so they must stay
    // unchanged until the statement has been stepped.
    static void bindText(sqlite3_stmt* statement, int index, const QByteArray& text, sqlite3* db) {
        check(db, sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_STATIC,
                                      SQLITE_UTF8),
              "cannot bind a text");
    }

    // Returns the id of the row written. If the key is already stored in row 7, the record updates
    // row 7 and 7 is returned, whatever id it came with. Otherwise its own id is used, or a new
    // one when that is autoIncrement.
    qint64 write(const HttpCacheModel& record) {
        qint64 id = record.id;
        {
            // The inner block ends the lookup, and resets it, before the write starts.
            sqlite3_stmt* statement = _lookupId.get();
            Use use(statement);
            const Key bound(statement, record, _db.get());
            const int stepped = sqlite3_step(statement);
            if (stepped == SQLITE_ROW) id = sqlite3_column_int64(statement, 0);
            else if (stepped != SQLITE_DONE) throw SqliteError(_db.get(), stepped, "lookup failed");
        }
        sqlite3_stmt* statement = _write.get();
        Use use(statement);
        sqlite3* db = _db.get();
        const QByteArray body = record.body.toUtf8(), contentType = record.contentType.toUtf8();
        const QByteArray method = record.method.toUtf8(), url = record.url.toUtf8();
        // NULL for an INTEGER PRIMARY KEY makes SQLite choose the id, which
        // sqlite3_last_insert_rowid reports below.
        check(db, id == HttpCacheModel::autoIncrement ? sqlite3_bind_null(statement, 1)
                                                       : sqlite3_bind_int64(statement, 1, id),
              "cannot bind the id");
        bindText(statement, 2, body, db);
        bindText(statement, 3, contentType, db);
        check(db, record.createdAt ? sqlite3_bind_int64(statement, 4, *record.createdAt) : sqlite3_bind_null(statement, 4),
              "cannot bind createdAt");
        bindText(statement, 5, method, db);
        bindText(statement, 6, url, db);
        check(db, sqlite3_bind_int64(statement, 7, record.userId), "cannot bind userId");
        const int stepped = sqlite3_step(statement);
        if (stepped != SQLITE_DONE) throw SqliteError(db, stepped, "cannot write the record");
        return id == HttpCacheModel::autoIncrement ? sqlite3_last_insert_rowid(db) : id;
    }

    // Opening does not read the file's content, so a file that is no database shows up here at the
    // earliest. A new file has no such table and passes with no columns.
    void checkLayout() {
        std::set<std::string> columns;
        {
            Statement info = prepare(R"(SELECT "name" FROM pragma_table_info('HttpCacheModel'))");
            int stepped;
            while ((stepped = sqlite3_step(info.get())) == SQLITE_ROW)
                columns.insert(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 0)));
            if (stepped != SQLITE_DONE) throw SqliteError(_db.get(), stepped, "cannot read the layout");
        }
        // Both sets are sorted, as std::includes requires. Extra columns pass; a missing one marks
        // the file unusable, which lets init replace it.
        if (!columns.empty() && !std::includes(columns.begin(), columns.end(), kColumns.begin(), kColumns.end()))
            throw SqliteError(nullptr, SQLITE_ERROR, "the table HttpCacheModel has another layout", true);
    }

    void exec(const char* sql) {
        char* message = nullptr;
        const int result = sqlite3_exec(_db.get(), sql, nullptr, nullptr, &message);
        // Copied so that SQLite's buffer can be freed before the throw.
        const std::string text = message ? message : "";
        sqlite3_free(message);
        if (result != SQLITE_OK) throw SqliteError(nullptr, result, "cannot prepare the database: " + text);
    }

    Statement prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        const int result = sqlite3_prepare_v3(_db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        Statement kept(statement);
        if (result != SQLITE_OK) throw SqliteError(_db.get(), result, "cannot prepare a statement");
        return kept;
    }

    void step(sqlite3_stmt* statement, const char* what) {
        Use use(statement);
        const int result = sqlite3_step(statement);
        if (result != SQLITE_DONE) throw SqliteError(_db.get(), result, what);
    }

    // Declared before the statements, so it is destroyed after them and they are finalized while
    // the connection is open.
    std::unique_ptr<sqlite3, CloseDatabase> _db;
    Statement _lookup, _lookupId, _write, _begin, _commit, _rollback;
};

// Open from init until the program ends (close).
std::unique_ptr<Store>& store() {
    static std::unique_ptr<Store> instance;
    return instance;
}

Store& openStore() {
    if (!store()) throw std::logic_error("HttpCacheHelper is used before init");
    return *store();
}

// Keeps the damaged file (and its write-ahead log) under a time-stamped name.
QString setAside(const QString& path) {
    const QString stamp = Clock::instance().now().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    // A name already taken gets -1, then -2, so an earlier kept file is not overwritten.
    for (int n = 1; QFile::exists(target); ++n) target = path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    // Empty text tells init that the file could not be moved.
    if (!QFile::rename(path, target)) return {};
    // SQLite looks for the log under the database's name plus -wal, so it takes the new name too.
    // The -shm file is only an index that SQLite can rebuild.
    if (QFile::exists(path + QStringLiteral("-wal"))) QFile::rename(path + QStringLiteral("-wal"), target + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    return target;
}
}  // namespace

QString HttpCacheHelper::databasePath(const QString& directory) {
    return QDir(directory).filePath(QStringLiteral("default.sqlite"));
}

QCoro::Task<> HttpCacheHelper::init(QString directory) {
    if (store()) throw std::logic_error("HttpCacheHelper.init runs once per process");
    if (!QDir().mkpath(directory))
        throw std::runtime_error("HttpCacheHelper: cannot create the folder " + directory.toStdString());
    const QString path = databasePath(directory);
    try {
        // When the constructor throws, store() stays empty and the connection is already closed,
        // so the handler can rename the file.
        store() = std::make_unique<Store>(path);
    } catch (const SqliteError& error) {
        if (!error.damagedFile()) throw;
        // The store only holds copies of server answers: losing them beats never starting again.
        const QString kept = setAside(path);
        // With the old file still in place a second try would meet the same damage, so the first
        // error goes on to the caller.
        if (kept.isEmpty()) throw;
        logger.e(QStringLiteral("HttpCacheHelper: the damaged cache database was moved to ") + kept,
                 QString::fromUtf8(error.what()));
        // The path is free now, so this creates an empty database; a failure here is not caught
        // again.
        store() = std::make_unique<Store>(path);
    }
    co_return;
}

std::optional<HttpCacheModel> HttpCacheHelper::get(const HttpCacheModel& key) { return openStore().get(key); }

// Nothing in the body suspends, so the commit is done, or its error held in the task, by the time
// the caller has the task.
QCoro::Task<qint64> HttpCacheHelper::put(HttpCacheModel record) { co_return openStore().put(record); }

// A later get or put throws, as before init.
void HttpCacheHelper::close() { store().reset(); }
