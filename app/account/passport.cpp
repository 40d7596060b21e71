#include "account/passport.h"

#include <QUrlQuery>
#include <stdexcept>

#include "core/config.h"
#include "i18n/i18n.h"
#include "account/http_response_model.h"
#include "account/user_id.h"
#include "os/http_client.h"

namespace {
QUrl passportUrl(const QString& path) {
    QUrl url(Config::apiBaseUrl() + path);
    QUrlQuery query;
    for (const auto& [name, value] : PassportService::defaultQuery()) query.addQueryItem(name, value);
    url.setQuery(query);
    return url;
}

// The payload of a passport answer: none, or the object under "data".
QCoro::Task<std::optional<nlohmann::ordered_json>> askPassport(HttpRequest request) {
    const HttpResponse response = co_await HttpClient::send(std::move(request));
    if (!response.isSuccess()) throw std::runtime_error(response.statusText.toStdString());
    const auto envelope = HttpResponseModel::fromBody(response.contentType, response.body);
    if (!envelope || !envelope->data || envelope->data->is_null()) co_return std::nullopt;
    if (!envelope->data->is_object()) throw std::runtime_error("\"data\" is not a JSON object");
    co_return *envelope->data;
}
}  // namespace

QCoro::Task<std::optional<UserBasicModel>> PassportService::getUserInfoByThirdPartyLoginState(QString state) {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["state"] = state.toStdString();
    HttpRequest request = HttpRequest::json("POST", passportUrl(QStringLiteral("/base/passport/v2/login/state")),
                                            Config::webviewUserAgent(), QByteArray::fromStdString(body.dump()));
    const auto data = co_await askPassport(std::move(request));
    if (!data) co_return std::nullopt;
    co_return UserBasicModel::fromJson(*data);
}

QCoro::Task<std::optional<UserBusinessModel>> PassportService::getUserInfoByApiToken(UserBasicModel user) {
    // A record without both would only send a request the service must refuse.
    if (!user.userId || !user.apiToken) throw std::runtime_error("the user record has no user id or API token");
    HttpRequest request =
        HttpRequest::json("GET", passportUrl(QStringLiteral("/app/lumora/v3/user/") + QString::number(*user.userId)),
                          Config::webviewUserAgent());
    request.headers.insert(request.headers.begin(), {"Authorization", "Bearer " + user.apiToken->toUtf8()});
    const auto data = co_await askPassport(std::move(request));
    if (!data) co_return std::nullopt;
    co_return UserBusinessModel(*data);
}

qint64 PassportService::userId() { return userIdFromToken(userApiToken); }

const PassportService::Query& PassportService::defaultQuery() {
    static const Query query{{QStringLiteral("product_id"), QStringLiteral("343")},
                             {QStringLiteral("language"), I18N::getCurrentLanguageCode()}};
    return query;
}
