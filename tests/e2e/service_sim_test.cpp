// The local service simulator as the program will meet it: by host name over
// HTTPS with the run's CA, deciphering and checking reports the way the
// maker's support API does, and obeying its control port.
#include <httplib.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QProcess>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

#include "support/service_sim.h"
#include "support/test_env.h"

namespace {
using Json = nlohmann::json;

Json provisioning() { return Json::parse(TestEnv::readFile(TestEnv::provisioningPath()).toStdString()); }

std::unique_ptr<httplib::Client> client(const std::string& host) {
    auto cli = std::make_unique<httplib::Client>("https://" + host);
    cli->set_ca_cert_path(std::getenv("LUMORA_SIM_CA"));
    cli->enable_server_certificate_verification(true);
    cli->set_connection_timeout(std::chrono::seconds(5));
    cli->set_read_timeout(std::chrono::seconds(5));
    return cli;
}

std::string hex(const std::string& text) { return QByteArray::fromStdString(text).toHex().toStdString(); }

// The other end's cipher, taken from the openssl command rather than from the
// simulator's own code.
std::string opensslCipher(const std::string& input, const std::string& key, bool encrypt) {
    QProcess openssl;
    QStringList args{QStringLiteral("enc"), QStringLiteral("-aes-128-cbc"), QStringLiteral("-K"),
                     QString::fromStdString(hex(key)), QStringLiteral("-iv"), QString::fromStdString(hex(key)),
                     QStringLiteral("-a"), QStringLiteral("-A")};
    if (!encrypt) args << QStringLiteral("-d");
    openssl.start(QStringLiteral("openssl"), args);
    openssl.write(QByteArray::fromStdString(input));
    openssl.closeWriteChannel();
    openssl.waitForFinished(10000);
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    return openssl.readAllStandardOutput().toStdString();
}

std::string md5(const std::string& text) {
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

class ServiceSimTest : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("LUMORA_SIM_CERT") == nullptr) GTEST_SKIP() << "needs scripts/sim-env";
        sim = std::make_unique<ServiceSim>();
    }
    std::unique_ptr<ServiceSim> sim;
    const Json prov = provisioning();
};

// --- Host names ---------------------------------------------------------------

struct Route {
    const char* url;  // host and path
    int status;
    const char* contains;
};

class ServiceSimRoutes : public ServiceSimTest, public testing::WithParamInterface<Route> {};

TEST_P(ServiceSimRoutes, ServesEachHostItsOwnPart) {
    const auto& route = GetParam();
    const std::string url = route.url;
    const auto slash = url.find('/');
    const auto result = client(url.substr(0, slash))->Get(url.substr(slash));
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, route.status) << result->body;
    EXPECT_NE(result->body.find(route.contains), std::string::npos) << result->body.substr(0, 400);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, ServiceSimRoutes,
    testing::Values(
        // each web host talks to the API host of its region and environment
        Route{"app.lumora.test/app/recents?apptype=saas-win&lang=en", 200, R"("api":"https://gw.lumora-api.test")"},
        Route{"cn.lumora.test/app/recents", 200, R"("api":"https://aw.lumora-api.test")"},
        Route{"dev.lumora.test/app/recents", 200, R"("api":"https://devgw.lumora-api.test")"},
        Route{"devcn.lumora.test/app/recents", 200, R"("api":"https://devaw.lumora-api.test")"},
        Route{"app.lumora.test/app/recents", 200, R"(<li class="menuItem file")"},
        Route{"app.lumora.test/en/download", 200, "Lumora for desktop"},
        Route{"app.lumora.test/runtime", 200, "web runtime"},
        Route{"app.lumora.test/assets/app.js", 200, "XMLHttpRequest"},
        Route{"app.lumora.test/no/such/page", 404, "Page not found"},
        Route{"gw.lumora-api.test/app/lumora/v3/documents?scope=recent", 200, "Welcome to Lumora"},
        Route{"aw.lumora-api.test/app/lumora/v3/documents?scope=starred", 200, R"("scope":"starred")"},
        Route{"gw.lumora-api.test/app/lumora/v3/user/1001", 401, R"("data":null)"},
        Route{"download.lumora-api.test/api/client/info?h=00000000000000000000000000000000", 403, "unknown client"},
        Route{"lumora.hk.log.test/logstores/lumora-log/track?APIVersion=0.6.0", 404, "LogStoreNotExist"},
        Route{"lumora-cdn.test/avatars/1001.svg", 200, "<svg"},
        Route{"accounts.google.test/o/oauth2/auth?redirect_uri=https%3A%2F%2Fapp.lumora.test%2Fapp%2Flogin%2Fcallback",
              200, "Choose an account"},
        Route{"www.facebook.test/dialog/oauth?redirect_uri=https%3A%2F%2Fcn.lumora.test%2Fcb", 200, "Facebook"},
        Route{"appleid.apple.test/auth/authorize?redirect_uri=https%3A%2F%2Fapp.lumora.test%2Fcb", 200, "Apple"},
        Route{"graph.qq.test/oauth2.0/authorize?redirect_uri=https%3A%2F%2Fapp.lumora.test%2Fcb", 200, "QQ"},
        Route{"login.dingtalk.test/connect/qrconnect?redirect_uri=https%3A%2F%2Fapp.lumora.test%2Fcb", 200, "DingTalk"},
        // a sign-in state is only ever sent back to the service's own web hosts
        Route{"accounts.google.test/o/oauth2/auth?redirect_uri=https%3A%2F%2Foutside.test%2Fcb", 400, "not allowed"},
        Route{"accounts.google.test/o/oauth2/auth?redirect_uri=https%3A%2F%2Fapp.lumora.test.outside.test%2F", 400,
              "not allowed"},
        Route{"discord.test/invite/lumora", 200, "community"},
        Route{"outside.test/", 200, "outside"}));

TEST_F(ServiceSimTest, DownloadServiceAnswersTheTrackInfoInBase64) {
    const std::string key = prov["clientKey"];
    auto info = client("download.lumora-api.test")->Get("/api/client/info?mt=1&ct=1&ot=1&h=" + key);
    ASSERT_TRUE(info) << httplib::to_string(info.error());
    ASSERT_EQ(info->status, 200);
    auto trackInfo = Json::parse(info->body)["data"]["track_info"].get<std::string>();
    EXPECT_EQ(Json::parse(QByteArray::fromBase64(QByteArray::fromStdString(trackInfo)).toStdString()),
              sim->trackInfo()["track_info"]);

    const Json other{{"appvisitor", "v-2"}, {"appgaid", "g 2&x"}, {"apptype", "edu"}};
    sim->setTrackInfo(other);
    info = client("download.lumora-api.test")->Get("/api/client/info?h=" + key);
    trackInfo = Json::parse(info->body)["data"]["track_info"].get<std::string>();
    EXPECT_EQ(Json::parse(QByteArray::fromBase64(QByteArray::fromStdString(trackInfo)).toStdString()), other);
}

// --- Installation report --------------------------------------------------------

struct Report {
    std::string body;
    std::string header;
};

class ServiceSimReport : public ServiceSimTest {
public:
    const std::string appId = prov["crypto"]["459"]["appId"];
    const std::string key = prov["crypto"]["459"]["secretKey"];
    const std::string path = "/base/support/v2/client/collections";

    Report signedReport(const std::string& body, std::int64_t seconds, const std::string& signingKey) const {
        const auto secs = std::to_string(seconds);
        return {body, secs + "," + appId + "," + md5(path + "POST" + body + secs + appId + signingKey)};
    }
    httplib::Result post(const Report& report) const {
        return client("gw.lumora-api.test")
            ->Post(path, {{"X-Encrypt", report.header}}, report.body, "application/json; charset=utf-8");
    }
    Json recordOfLastReport() const {
        for (const auto& record : sim->requests())
            if (record["path"] == path) return record;
        return nullptr;
    }
    std::string opensslCipherOf(const std::string& plain) const { return opensslCipher(plain, key, true); }
    static std::int64_t now() { return QDateTime::currentSecsSinceEpoch(); }
};

TEST_F(ServiceSimReport, DeciphersAndVerifiesAndAnswersEnciphered) {
    const std::string plain = R"({"platform":"windows","product_id":459,"device_hash":"ab","user_id":0,"language":"zh-Hans-中文"})";
    const auto result = post(signedReport(opensslCipher(plain, key, true), now(), key));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200) << result->body;
    const auto answer = Json::parse(opensslCipher(result->body, key, false));
    EXPECT_EQ(answer["status"], 200);

    const auto record = recordOfLastReport();
    EXPECT_EQ(record["verified"], true);
    EXPECT_EQ(record["plain"], plain);
    EXPECT_EQ(record["app_id"], appId);
}

struct Tampering {
    const char* name;
    std::function<Report(const ServiceSimReport&, const std::string& cipher)> make;
    int status;
    const char* error;
};

class ServiceSimRefusal : public ServiceSimReport, public testing::WithParamInterface<Tampering> {};

TEST_P(ServiceSimRefusal, RefusesAndRecordsWhy) {
    const auto cipher = opensslCipher(R"({"platform":"windows"})", key, true);
    const auto result = post(GetParam().make(*this, cipher));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, GetParam().status) << result->body;
    const auto record = recordOfLastReport();
    EXPECT_EQ(record["verified"], false);
    EXPECT_NE(record["error"].get<std::string>().find(GetParam().error), std::string::npos) << record["error"];
}

INSTANTIATE_TEST_SUITE_P(
    Reports, ServiceSimRefusal,
    testing::Values(
        Tampering{"OtherKey",
                  [](const ServiceSimReport& t, const std::string& c) { return t.signedReport(c, t.now(), "0000000000000000"); },
                  401, "digest"},
        Tampering{"ChangedBody",
                  [](const ServiceSimReport& t, const std::string& c) {
                      auto report = t.signedReport(c, t.now(), t.key);
                      report.body = t.opensslCipherOf(R"({"platform":"linux"})");
                      return report;
                  },
                  401, "digest"},
        Tampering{"Stale",
                  [](const ServiceSimReport& t, const std::string& c) { return t.signedReport(c, t.now() - 3600, t.key); },
                  401, "away from now"},
        Tampering{"UnknownApp",
                  [](const ServiceSimReport& t, const std::string& c) {
                      auto report = t.signedReport(c, t.now(), t.key);
                      report.header.replace(report.header.find(',' + t.appId + ','), t.appId.size() + 2, ",nosuchapp,");
                      return report;
                  },
                  401, "unknown app id"},
        Tampering{"MalformedHeader",
                  [](const ServiceSimReport& t, const std::string& c) { return Report{c, "123," + t.appId}; }, 400,
                  "three comma-separated fields"},
        Tampering{"NotBase64",
                  [](const ServiceSimReport& t, const std::string&) { return t.signedReport("not base64!", t.now(), t.key); },
                  400, "Base64"},
        Tampering{"NotJsonInside",
                  [](const ServiceSimReport& t, const std::string&) {
                      return t.signedReport(t.opensslCipherOf("plain words"), t.now(), t.key);
                  },
                  400, "not JSON"}),
    [](const testing::TestParamInfo<Tampering>& info) { return std::string(info.param.name); });

// --- Sign-in through a provider ----------------------------------------------------

TEST_F(ServiceSimTest, ProviderStateBuysATokenForThatAccountOnlyOnce) {
    sim->setSignInAccount(1002);
    const std::string callback = "https://cn.lumora.test/app/login/callback";
    auto page = client("accounts.google.test")
                    ->Get("/o/oauth2/auth?client_id=x&redirect_uri=" + httplib::detail::encode_query_param(callback));
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find(R"("chosen":1002)"), std::string::npos);

    auto approve = client("accounts.google.test")
                       ->Get("/sim/approve?account=1001&redirect_uri=" + httplib::detail::encode_query_param(callback));
    ASSERT_TRUE(approve);
    ASSERT_EQ(approve->status, 302);
    const auto location = approve->get_header_value("Location");
    ASSERT_EQ(location.rfind(callback + "?state=", 0), 0u) << location;
    ASSERT_NE(location.find("&action=login"), std::string::npos) << location;
    const auto state = location.substr(callback.size() + 7, location.find('&') - callback.size() - 7);

    auto api = client("aw.lumora-api.test");
    const Json body{{"state", state}};
    auto login = api->Post("/base/passport/v2/login/state?product_id=343&language=en", body.dump(), "application/json");
    ASSERT_TRUE(login);
    const auto user = Json::parse(login->body)["data"];
    ASSERT_TRUE(user.is_object()) << login->body;
    EXPECT_EQ(user["user_id"], 1001);
    const std::string token = user["api_token"];
    EXPECT_EQ(token.substr(token.find(',') + 1, 5), "1001,");

    login = api->Post("/base/passport/v2/login/state", body.dump(), "application/json");
    EXPECT_TRUE(Json::parse(login->body)["data"].is_null()) << "a state is good for one exchange";

    const httplib::Headers bearer{{"Authorization", "Bearer " + token}};
    auto record = api->Get("/app/lumora/v3/user/1001", bearer);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->status, 200);
    EXPECT_EQ(Json::parse(record->body)["data"]["nickname"], user["nickname"]);
    EXPECT_EQ(api->Get("/app/lumora/v3/user/1002", bearer)->status, 401);
    EXPECT_EQ(api->Get("/app/lumora/v3/documents", {{"Authorization", "Bearer lm1,1001,forged"}})->status, 401);

    const auto mine = api->Get("/app/lumora/v3/documents?scope=recent", bearer)->body;
    const auto guest = api->Get("/app/lumora/v3/documents?scope=recent")->body;
    EXPECT_NE(mine.find("Q4 launch plan"), std::string::npos);
    EXPECT_EQ(mine.find("Welcome to Lumora"), std::string::npos);
    EXPECT_EQ(guest.find("Q4 launch plan"), std::string::npos);
}

TEST_F(ServiceSimTest, ApiAllowsOnlyTheWebHostsAcrossOrigins) {
    auto api = client("gw.lumora-api.test");
    auto preflight = api->Options("/app/lumora/v3/documents",
                                  {{"Origin", "https://app.lumora.test"}, {"Access-Control-Request-Method", "GET"},
                                   {"Access-Control-Request-Headers", "authorization"}});
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "https://app.lumora.test");
    EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Headers").find("authorization"), std::string::npos);

    auto foreign = api->Get("/app/lumora/v3/documents", {{"Origin", "https://outside.test"}});
    ASSERT_TRUE(foreign);
    EXPECT_FALSE(foreign->has_header("Access-Control-Allow-Origin"));
}

// --- Log service --------------------------------------------------------------------

TEST_F(ServiceSimTest, LogServiceTakesTrackingPostsOnly) {
    auto log = client("lumora.hk.log.test");
    const std::string path = "/logstores/lumora-log/track?APIVersion=0.6.0";
    const Json record{{"__topic__", "desktop"}, {"__source__", "windows"}, {"__logs__", {{{"message", "hi"}}}}};
    EXPECT_EQ(log->Post(path, record.dump(), "text/plain; charset=utf-8")->status, 200);
    EXPECT_EQ(log->Post(path, "not json", "text/plain")->status, 400);
    EXPECT_EQ(log->Post("/logstores/lumora-log/track?APIVersion=0.5.0", record.dump(), "text/plain")->status, 400);
    const auto received = sim->requests();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(Json::parse(received[0]["body"].get<std::string>()), record);
}

// --- Record and control ---------------------------------------------------------------

TEST_F(ServiceSimTest, RecordsEveryRequestWhole) {
    const std::string bytes("\x89PNG\r\n\x1a\n\x00\xff", 10);
    auto web = client("app.lumora.test");
    ASSERT_EQ(web->Post("/app/exports?kind=image", {{"X-Export-Name", "Map.png"}}, bytes, "image/png")->status, 204);
    ASSERT_TRUE(web->Get("/app/recents?lang=zh&appgaid=a%20b"));
    const std::string text = R"({"event":"load","page":"Überblick – 概览"})";
    ASSERT_EQ(web->Post("/app/events", text, "text/plain")->status, 204);

    const auto received = sim->requests();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2]["body"], text);
    EXPECT_EQ(received[0]["body"], "") << "bytes that are not UTF-8 travel in body_base64 only";
    const auto& exported = received[0];
    EXPECT_EQ(exported["method"], "POST");
    EXPECT_EQ(exported["host"], "app.lumora.test");
    EXPECT_EQ(exported["path"], "/app/exports");
    EXPECT_EQ(exported["query"], "kind=image");
    EXPECT_EQ(exported["headers"]["x-export-name"], "Map.png");
    EXPECT_EQ(exported["headers"]["content-type"], "image/png");
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(exported["body_base64"])).toStdString(), bytes);
    EXPECT_EQ(exported["status"], 204);
    EXPECT_EQ(received[1]["params"]["appgaid"], "a b");
    EXPECT_EQ(received[1]["query"], "lang=zh&appgaid=a%20b");
    EXPECT_EQ(received[1]["status"], 200);

    EXPECT_EQ(sim->requests(received[0]["seq"]).size(), 2u);
    sim->clearRequests();
    EXPECT_TRUE(sim->requests().empty());
}

TEST_F(ServiceSimTest, OfflineClosesConnectionsOfThatGroupOnly) {
    sim->setMode("api", "offline");
    auto down = client("gw.lumora-api.test")->Get("/app/lumora/v3/documents");
    EXPECT_FALSE(down) << "answered with " << down->status;
    EXPECT_TRUE(client("app.lumora.test")->Get("/app/recents"));
    const auto record = sim->waitForRequest([](const auto& r) { return r["host"] == "gw.lumora-api.test"; });
    EXPECT_EQ(record["mode"], "offline");

    sim->setMode("api", "online");
    auto up = client("gw.lumora-api.test")->Get("/app/lumora/v3/documents");
    ASSERT_TRUE(up);
    EXPECT_EQ(up->status, 200);

    sim->setMode("all", "offline");
    EXPECT_FALSE(client("app.lumora.test")->Get("/app/recents"));
}

TEST_F(ServiceSimTest, SlowAnswersAfterTheDelay) {
    sim->setMode("api", "slow", "&delay_ms=2500");
    auto impatient = client("gw.lumora-api.test");
    impatient->set_read_timeout(std::chrono::milliseconds(500));
    EXPECT_FALSE(impatient->Get("/app/lumora/v3/documents"));
    auto patient = client("gw.lumora-api.test");
    auto late = patient->Get("/app/lumora/v3/documents");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 200);
}

TEST_F(ServiceSimTest, FailingAnswersAnErrorOrABodyThatIsNotJson) {
    sim->setMode("api", "failing");
    auto result = client("gw.lumora-api.test")->Get("/app/lumora/v3/documents");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 500);

    sim->setMode("api", "failing", "&failure=not-json");
    result = client("gw.lumora-api.test")->Get("/app/lumora/v3/documents");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_FALSE(Json::accept(result->body));
    EXPECT_TRUE(client("download.lumora-api.test")->Get("/api/client/info?h=" + prov["clientKey"].get<std::string>()))
        << "other groups keep answering";

    EXPECT_THROW(sim->setMode("api", "sideways"), std::runtime_error);
}

}  // namespace
