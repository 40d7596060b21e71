#pragma once
// One cached API answer, kept per (url, method, userId).

#include <QString>
#include <QtGlobal>
#include <limits>
#include <optional>

class HttpCacheModel {
public:
    // The id of a record the store has not written yet; it picks the next free one.
    static constexpr qint64 autoIncrement = std::numeric_limits<qint64>::min();

    // A record built only from method, url and userId serves as a lookup key.
    // createdAt is the clock's current time.
    HttpCacheModel(QString method, QString url, qint64 userId, QString body = {}, QString contentType = {});

    qint64 id = autoIncrement;
    QString url;
    QString method;
    QString body;
    qint64 userId = 0;
    std::optional<qint64> createdAt;  // ms since the epoch, UTC
    QString contentType;

    // A record as the store holds it; reads no clock.
    static HttpCacheModel stored(qint64 id, QString url, QString method, QString body, qint64 userId,
                                 std::optional<qint64> createdAt, QString contentType);

    // A JSON object with every field, in declaration order.
    QString toString() const;

    bool operator==(const HttpCacheModel&) const = default;

private:
    HttpCacheModel() = default;
};
