/*
 * Chooses the host's reply by the request's type. An onResponse stores the body under method,
 * address and user, and a later onError with the same three finds it again. The store must be open
 * by then, since HttpCacheHelper throws before init.
 */
#include "offline_cache/cache_policy.h"

#include "base/async.h"
#include "base/logger_helper.h"
#include "core/provisioning.h"
#include "offline_cache/http_cache_helper.h"

namespace {
QString orNull(const std::optional<QString>& text) { return text ? *text : QStringLiteral("null"); }

// The first row that matches the address decides.
qint64 requestTimeout(const QString& url) {
    // The order matters: an address with ".txt?" on a service domain gets 25000, not 2000.
    if (url.contains(QStringLiteral(".txt?"))) return 25000;
    if (url.contains(QStringLiteral("base/passport/v2/captchas"))) return 15000;
    for (const QString& domain : Provisioning::texts("/serviceDomains"))
        if (!domain.isEmpty() && url.contains(domain)) return 2000;
    return 8000;
}

// Drops the row id that put returns; the record is taken by value so that it lives in the
// coroutine.
QCoro::Task<> store(HttpCacheModel record) { co_await HttpCacheHelper::put(std::move(record)); }
}  // namespace

std::optional<WebViewInterceptResponse> CachePolicy::onWebViewInterceptRequest(
    const std::optional<WebViewInterceptRequest>& request) {
    if (!request) return std::nullopt;
    logger.w(QStringLiteral("onWebViewInterceptRequest: ") + orNull(request->type) + QStringLiteral(" : ") +
             orNull(request->initiator) + QStringLiteral(" => ") + request->url);
    // A missing type becomes empty text, matches no case and ends in none.
    const QString type = request->type.value_or(QString());
    if (type == QStringLiteral("onRequest")) {
        WebViewInterceptResponse answer;
        answer.timeout = requestTimeout(request->url);
        return answer;
    }
    if (type == QStringLiteral("onResponse")) {
        // The write is done inside put; a failure goes to the uncaught-error hook.
        const QString body = request->responseText();
        if (request->cacheable() && !body.isEmpty())
            Async::spawn(store(
                HttpCacheModel(request->method, request->url, request->userId(), body, request->contentType())));
        return std::nullopt;
    }
    if (type == QStringLiteral("onError")) {
        // This model is only a key, so it carries no body.
        const auto stored = HttpCacheHelper::get(HttpCacheModel(request->method, request->url, request->userId()));
        if (!stored) return std::nullopt;
        WebViewInterceptResponse answer;
        answer.response = stored->body.toStdString();
        answer.contentType = stored->contentType;
        return answer;
    }
    return std::nullopt;
}
