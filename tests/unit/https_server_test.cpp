// The test server itself: the program's own HTTP stack must reach it by its
// .test name and trust it, and must refuse the untrusted twin.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QCoro/QCoroNetworkReply>
#include <gtest/gtest.h>

#include "base/async.h"
#include "support/https_server.h"

namespace {
QNetworkReply::NetworkError fetch(const QString& url, QByteArray* body = nullptr) {
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
    Async::waitFor(qCoro(reply).waitForFinished());
    if (body) *body = reply->readAll();
    const auto error = reply->error();
    delete reply;
    return error;
}
}  // namespace

TEST(TestHttpsServer, TrustedServerAnswersByName) {
    if (!TestHttpsServer::available()) GTEST_SKIP() << "needs scripts/sim-env";
    TestHttpsServer server;
    server.routes().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hi", "text/plain");
    });
    server.start();
    QByteArray body;
    EXPECT_EQ(fetch(QStringLiteral("https://app.lumora.test/hello?a=1"), &body), QNetworkReply::NoError);
    EXPECT_EQ(body, "hi");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/hello?a=1");
    EXPECT_EQ(server.requests()[0].host, "app.lumora.test");
}

TEST(TestHttpsServer, UntrustedServerIsRefused) {
    if (!TestHttpsServer::available()) GTEST_SKIP() << "needs scripts/sim-env";
    TestHttpsServer server(false);
    server.routes().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hi", "text/plain");
    });
    server.start();
    EXPECT_NE(fetch(QStringLiteral("https://app.lumora.test/hello")), QNetworkReply::NoError);
    EXPECT_TRUE(server.requests().empty());
}
