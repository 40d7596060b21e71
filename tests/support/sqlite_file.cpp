/*
 * Holds one SQLite connection from constructor to destructor and turns SQLite's error codes into
 * exceptions carrying its message. exec is for statements whose rows do not matter, column for
 * reading.
 */
#include "support/sqlite_file.h"

#include <sqlite3.h>
#include <stdexcept>
#include <string>

SqliteFile::SqliteFile(const QString& path) {
    // sqlite3_open creates a database that does not exist, so a wrong path in an existing folder
    // tends to show up later, as a missing table.
    if (sqlite3_open(path.toUtf8().constData(), &_db) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path.toStdString() + ": " + sqlite3_errmsg(_db));
}

SqliteFile::~SqliteFile() { sqlite3_close(_db); }

void SqliteFile::exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &error) == SQLITE_OK) return;
    // Copied before the free below, which releases SQLite's buffer.
    const std::string text = error ? error : sqlite3_errmsg(_db);
    sqlite3_free(error);
    throw std::runtime_error(text);
}

QStringList SqliteFile::column(const char* sql, int index) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(_db, sql, -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(_db));
    QStringList values;
    int result;
    // The text pointer lasts only until the next step, so each value is copied into a QString at
    // once.
    while ((result = sqlite3_step(statement)) == SQLITE_ROW)
        values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, index)));
    // Finalized before the check, so a throw leaves no open statement that would keep
    // sqlite3_close from closing the connection.
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(_db));
    return values;
}
