#pragma once
// A plain SQLite connection to a database file the program wrote, for looking
// at it or tampering with it behind the program's back.

#include <QString>
#include <QStringList>

struct sqlite3;

class SqliteFile {
public:
    explicit SqliteFile(const QString& path);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    // Runs one or more statements; throws with SQLite's message on failure.
    void exec(const char* sql);
    // One column of every row a query yields, as text (NULL reads as empty).
    QStringList column(const char* sql, int index = 0);

private:
    sqlite3* _db = nullptr;
};
