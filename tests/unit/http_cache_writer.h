#pragma once
// The records that http_cache_writer writes: write number n goes to key n % kWriterKeys,
// with a body that tells n and its own length, so a torn body cannot pass for a whole one.

#include <QString>
#include <QStringList>

#include "offline_cache/http_cache_model.h"

inline constexpr int kWriterKeys = 60;

inline QString writerUrl(int key) { return QStringLiteral("https://lumora-api.test/item/%1?v=1").arg(key % 20); }
inline qint64 writerUser(int key) { return key / 20; }

inline QString writerBody(qint64 n) {
    // Sizes up to a few pages, so some writes spill into overflow pages.
    const QString filler(int(n * 7919 % 9000), u'x');
    return QStringLiteral("n=%1;size=%2;%3;end").arg(n).arg(filler.size()).arg(filler);
}

inline HttpCacheModel writerRecord(qint64 n) {
    const int key = int(n % kWriterKeys);
    return HttpCacheModel(QStringLiteral("GET"), writerUrl(key), writerUser(key), writerBody(n),
                          QStringLiteral("text/plain"));
}

// The write number of a whole body, or -1.
inline qint64 writerNumber(const QString& body) {
    const QStringList parts = body.split(u';');
    if (parts.size() != 4 || !parts[0].startsWith(QStringLiteral("n="))) return -1;
    bool ok = false;
    const qint64 n = parts[0].mid(2).toLongLong(&ok);
    return ok && n >= 0 && body == writerBody(n) ? n : -1;
}
