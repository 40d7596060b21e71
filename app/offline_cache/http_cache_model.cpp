#include "offline_cache/http_cache_model.h"

#include <nlohmann/json.hpp>

#include "base/clock.h"

HttpCacheModel::HttpCacheModel(QString method, QString url, qint64 userId, QString body, QString contentType)
    : url(std::move(url)),
      method(std::move(method)),
      body(std::move(body)),
      userId(userId),
      createdAt(Clock::instance().now().toMSecsSinceEpoch()),
      contentType(std::move(contentType)) {}

HttpCacheModel HttpCacheModel::stored(qint64 id, QString url, QString method, QString body, qint64 userId,
                                      std::optional<qint64> createdAt, QString contentType) {
    HttpCacheModel record;
    record.id = id;
    record.url = std::move(url);
    record.method = std::move(method);
    record.body = std::move(body);
    record.userId = userId;
    record.createdAt = createdAt;
    record.contentType = std::move(contentType);
    return record;
}

QString HttpCacheModel::toString() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id;
    json["url"] = url.toStdString();
    json["method"] = method.toStdString();
    json["body"] = body.toStdString();
    json["userId"] = userId;
    json["createdAt"] = createdAt ? nlohmann::ordered_json(*createdAt) : nlohmann::ordered_json();
    json["contentType"] = contentType.toStdString();
    return QString::fromStdString(json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}
