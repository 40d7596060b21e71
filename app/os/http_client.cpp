#include "os/http_client.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimer>
#include <memory>

#include "base/logger_helper.h"

namespace {
// The standard phrase of a status code. HTTP/2 carries no reason phrase, and
// Qt speaks HTTP/2 over TLS whenever the server offers it.
QString standardReasonPhrase(int status) {
    switch (status) {
        case 100: return QStringLiteral("Continue");
        case 101: return QStringLiteral("Switching Protocols");
        case 200: return QStringLiteral("OK");
        case 201: return QStringLiteral("Created");
        case 202: return QStringLiteral("Accepted");
        case 203: return QStringLiteral("Non-Authoritative Information");
        case 204: return QStringLiteral("No Content");
        case 205: return QStringLiteral("Reset Content");
        case 206: return QStringLiteral("Partial Content");
        case 300: return QStringLiteral("Multiple Choices");
        case 301: return QStringLiteral("Moved Permanently");
        case 302: return QStringLiteral("Found");
        case 303: return QStringLiteral("See Other");
        case 304: return QStringLiteral("Not Modified");
        case 305: return QStringLiteral("Use Proxy");
        case 307: return QStringLiteral("Temporary Redirect");
        case 308: return QStringLiteral("Permanent Redirect");
        case 400: return QStringLiteral("Bad Request");
        case 401: return QStringLiteral("Unauthorized");
        case 402: return QStringLiteral("Payment Required");
        case 403: return QStringLiteral("Forbidden");
        case 404: return QStringLiteral("Not Found");
        case 405: return QStringLiteral("Method Not Allowed");
        case 406: return QStringLiteral("Not Acceptable");
        case 407: return QStringLiteral("Proxy Authentication Required");
        case 408: return QStringLiteral("Request Timeout");
        case 409: return QStringLiteral("Conflict");
        case 410: return QStringLiteral("Gone");
        case 411: return QStringLiteral("Length Required");
        case 412: return QStringLiteral("Precondition Failed");
        case 413: return QStringLiteral("Content Too Large");
        case 414: return QStringLiteral("URI Too Long");
        case 415: return QStringLiteral("Unsupported Media Type");
        case 416: return QStringLiteral("Range Not Satisfiable");
        case 417: return QStringLiteral("Expectation Failed");
        case 421: return QStringLiteral("Misdirected Request");
        case 422: return QStringLiteral("Unprocessable Content");
        case 426: return QStringLiteral("Upgrade Required");
        case 428: return QStringLiteral("Precondition Required");
        case 429: return QStringLiteral("Too Many Requests");
        case 431: return QStringLiteral("Request Header Fields Too Large");
        case 451: return QStringLiteral("Unavailable For Legal Reasons");
        case 500: return QStringLiteral("Internal Server Error");
        case 501: return QStringLiteral("Not Implemented");
        case 502: return QStringLiteral("Bad Gateway");
        case 503: return QStringLiteral("Service Unavailable");
        case 504: return QStringLiteral("Gateway Timeout");
        case 505: return QStringLiteral("HTTP Version Not Supported");
        case 511: return QStringLiteral("Network Authentication Required");
        default: return {};
    }
}
}  // namespace

HttpRequest HttpRequest::json(QByteArray method, QUrl url, const QString& userAgent, QByteArray body) {
    HttpRequest request{std::move(method), std::move(url), {}, std::move(body)};
    request.headers.emplace_back("content-type", "application/json; charset=utf-8");
    if (request.method != "GET") request.headers.emplace_back("content-length", QByteArray::number(request.body.size()));
    request.headers.emplace_back("User-Agent", userAgent.toUtf8());
    return request;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    // A fresh manager per request: nothing is shared between requests.
    // No proxy of its own: the application's, which follows the system (a
    // proxy that refuses, wants a login or is down fails like the network).
    QNetworkAccessManager manager;

    QNetworkRequest req(request.url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setMaximumRedirectsAllowed(kMaxRedirects);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    req.setSslConfiguration(tls);
    for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);

    // A GET without a body goes out without a "Content-Length: 0".
    std::unique_ptr<QNetworkReply> reply(request.method == "GET" && request.body.isEmpty()
                                             ? manager.get(req)
                                             : manager.sendCustomRequest(req, request.method, request.body));
    // The limit covers the whole answer, silence included: a transfer time-out
    // only notices silence, and a server that trickles a byte now and then
    // would keep the request open for as long as it likes.
    bool outOfTime = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply.get(), [&outOfTime, r = reply.get()] {
        outOfTime = true;
        r->abort();
    });
    limit.start(kAnswerTimeout);
    co_await qCoro(reply.get()).waitForFinished();
    limit.stop();

    HttpResponse response;
    const QString what = QString::fromLatin1(request.method) + u' ' + loggedAddress(request.url);
    if (outOfTime) {
        response.statusText = QStringLiteral("No answer within %1 seconds")
                                  .arg(kAnswerTimeout.count() / 1000);
        logger.w(QStringLiteral("HTTP ") + what + QStringLiteral(": ") + response.statusText);
        co_return response;
    }
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (response.answered()) {
        response.statusText = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        if (response.statusText.isEmpty()) response.statusText = standardReasonPhrase(response.status);
        response.contentType = reply->rawHeader("Content-Type");
        response.body = reply->readAll();
    } else {
        response.statusText = reply->errorString();
    }
    logger.d(QStringLiteral("HTTP ") + what + QStringLiteral(": ") +
             (response.answered() ? QString::number(response.status) + u' ' : QString()) + response.statusText);
    co_return response;
}
