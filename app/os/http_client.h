#pragma once
// The program's own HTTPS requests to the maker's services: 5 s for the answer,
// at most 5 redirects, through the proxy the system names (none by default),
// server certificates always verified.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <utility>
#include <vector>

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    std::vector<std::pair<QByteArray, QByteArray>> headers;  // sent as given
    QByteArray body;

    // A request to the maker's API: the JSON content type, the body's length
    // unless it is a GET, and `userAgent`.
    static HttpRequest json(QByteArray method, QUrl url, const QString& userAgent, QByteArray body = {});
};

struct HttpResponse {
    int status = 0;         // 0 when no answer arrived
    QString statusText;     // the reason phrase, or why no answer arrived
    QByteArray contentType;
    QByteArray body;

    bool answered() const { return status != 0; }
    bool isSuccess() const { return status >= 200 && status < 300; }
};

class HttpClient {
public:
    static constexpr std::chrono::milliseconds kAnswerTimeout{5000};
    static constexpr int kMaxRedirects = 5;

    // Never throws for network or HTTP failures; the response tells them.
    static QCoro::Task<HttpResponse> send(HttpRequest request);
};
