// The transport rules of the program's own requests: certificates, redirects,
// and the 5-second limit for an answer.
#include <QElapsedTimer>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

#include "os/http_client.h"
#include "support/https_server.h"

namespace {
HttpResponse get(const char* url) {
    HttpRequest request;
    request.url = QUrl(QString::fromLatin1(url));
    return QCoro::waitFor(HttpClient::send(std::move(request)));
}

class HttpClientTest : public testing::Test {
protected:
    void SetUp() override {
        if (!TestHttpsServer::available()) GTEST_SKIP() << "needs scripts/sim-env for HTTPS on .test names";
    }
};

TEST_F(HttpClientTest, UntrustedCertificateIsRefused) {
    TestHttpsServer server(false);
    server.routes().Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    server.start();
    const HttpResponse response = get("https://gw.lumora-api.test/x");
    EXPECT_FALSE(response.answered());
    EXPECT_FALSE(response.statusText.isEmpty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, FollowsAtMostFiveRedirects) {
    TestHttpsServer server;
    // /hop/N redirects to /hop/N-1 on another host; /hop/0 answers.
    server.routes().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        const int n = std::stoi(req.matches[1]);
        if (n == 0) return res.set_content("arrived", "text/plain");
        res.set_redirect("https://download.lumora-api.test/hop/" + std::to_string(n - 1));
    });
    server.start();
    const auto reachedEnd = [&] {
        for (const auto& r : server.requests())
            if (r.path == "/hop/0") return true;
        return false;
    };

    const HttpResponse five = get("https://gw.lumora-api.test/hop/5");
    EXPECT_EQ(five.status, 200);
    EXPECT_EQ(five.body, "arrived");

    server.clearRequests();
    const HttpResponse six = get("https://gw.lumora-api.test/hop/6");
    EXPECT_FALSE(six.isSuccess());
    EXPECT_FALSE(reachedEnd()) << "the sixth redirect is not followed";
}

TEST_F(HttpClientTest, ErrorStatusKeepsReasonAndBody) {
    TestHttpsServer server;
    server.routes().Get("/gone", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("<html>missing</html>", "text/html");
    });
    server.start();
    const HttpResponse response = get("https://gw.lumora-api.test/gone");
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.statusText, QStringLiteral("Not Found"));
    EXPECT_EQ(response.contentType, "text/html");
    EXPECT_EQ(response.body, "<html>missing</html>");
}

// A server that answers at once but sends its body a byte a second: the limit
// covers the whole answer, not only the silences in it.
TEST_F(HttpClientTest, TricklingAnswerEndsTheRequestAfterFiveSeconds) {
    std::atomic<bool> done = false;
    std::atomic<int> sent = 0;
    TestHttpsServer server;
    server.routes().Get("/trickle", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
            for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (done || sent >= 60 || !sink.write("x", 1)) return false;
            ++sent;
            return true;
        });
    });
    server.start();
    QElapsedTimer timer;
    timer.start();
    const HttpResponse response = get("https://gw.lumora-api.test/trickle");
    const qint64 elapsed = timer.elapsed();
    done = true;
    EXPECT_FALSE(response.answered()) << response.status;
    EXPECT_EQ(response.statusText, QStringLiteral("No answer within 5 seconds"));
    EXPECT_GE(sent.load(), 2) << "the server did send, slowly";
    EXPECT_LT(elapsed, 30000) << "the trickle ran its course instead";
}

// The one test that waits: a server that takes the request and never answers.
TEST_F(HttpClientTest, NoAnswerEndsTheRequestAfterFiveSeconds) {
    std::mutex mutex;
    std::condition_variable released;
    bool done = false;
    TestHttpsServer server;
    server.routes().Get("/silent", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(mutex);
        released.wait_for(lock, std::chrono::seconds(30), [&] { return done; });
        res.set_content("late", "text/plain");
    });
    server.start();
    QElapsedTimer timer;
    timer.start();
    const HttpResponse response = get("https://gw.lumora-api.test/silent");
    const qint64 elapsed = timer.elapsed();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    released.notify_all();
    EXPECT_FALSE(response.answered());
    EXPECT_EQ(response.statusText, QStringLiteral("No answer within 5 seconds"));
    EXPECT_GE(elapsed, 4700);  // Qt's coarse timers may fire up to 5 % early
}
}  // namespace
