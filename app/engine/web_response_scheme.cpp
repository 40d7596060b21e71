#include "engine/web_response_scheme.h"

#include <QBuffer>
#include <QUuid>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <map>

namespace {
std::map<QString, WebResourceResponse>& pending() {
    static std::map<QString, WebResourceResponse> answers;
    return answers;
}
}  // namespace

void WebResponseScheme::registerScheme() {
    QWebEngineUrlScheme scheme(name());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Secure, so https pages may load it; CORS-enabled, so fetch() may too.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl WebResponseScheme::store(WebResourceResponse response) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    pending()[id] = std::move(response);
    return QUrl(QString::fromLatin1(name()) + u':' + id);
}

QByteArray WebResponseScheme::contentTypeOf(const WebResourceResponse& response) {
    QString type = response.contentType;
    if (type.isEmpty()) {
        for (auto it = response.headers.begin(); it != response.headers.end(); ++it)
            if (it.key().compare(QLatin1String("content-type"), Qt::CaseInsensitive) == 0) type = it.value();
    }
    if (type.isEmpty()) type = QStringLiteral("application/octet-stream");
    if (!response.contentEncoding.isEmpty() && !type.contains(QLatin1String("charset=")))
        type += QStringLiteral(";charset=") + response.contentEncoding;
    return type.toUtf8();
}

void WebResponseScheme::requestStarted(QWebEngineUrlRequestJob* job) {
    const auto it = pending().find(job->requestUrl().path());
    if (it == pending().end()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    const WebResourceResponse response = std::move(it->second);
    pending().erase(it);
    auto* body = new QBuffer(job);
    body->setData(response.data);
    body->open(QIODevice::ReadOnly);
    job->reply(contentTypeOf(response), body);
}
