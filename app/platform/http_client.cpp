#include "platform/http_client.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <memory>

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    // A fresh manager per request: nothing is shared between requests.
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);

    QNetworkRequest req(request.url);
    req.setTransferTimeout(static_cast<int>(kAnswerTimeout.count()));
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
    co_await qCoro(reply.get()).waitForFinished();

    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (response.answered()) {
        response.statusText = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        response.contentType = reply->rawHeader("Content-Type");
        response.body = reply->readAll();
    } else if (reply->error() == QNetworkReply::OperationCanceledError ||
               reply->error() == QNetworkReply::TimeoutError) {
        // Only the transfer time-out cancels a request here.
        response.statusText = QStringLiteral("No answer within %1 seconds")
                                  .arg(kAnswerTimeout.count() / 1000);
    } else {
        response.statusText = reply->errorString();
    }
    co_return response;
}
