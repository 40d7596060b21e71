// The attribution request and the installation report against HTTPS servers
// on the download and API .test names, and the device hash file.
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>

#include "base/async.h"
#include "base/clock.h"
#include "base/common_helper.h"
#include "base/logger_helper.h"
#include "core/config.h"
#include "core/provisioning.h"
#include "telemetry/crypto_helper.h"
#include "telemetry/event_tracking_helper.h"
#include "i18n/i18n.h"
#include "account/passport.h"
#include "support/event_loop.h"
#include "support/https_config_fixture.h"
#include "support/test_env.h"

namespace {
using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

QString base64Json(const char* text) { return QString::fromLatin1(QByteArray(text).toBase64()); }

// ---- attribution ----

class Attribution : public HttpsConfigFixture {
protected:

    // The handler runs after this function has returned, so it captures status, body and content
    // type by value. The route is registered before the server starts to listen.
    void serve(int status, std::string body, std::string contentType = "application/json") {
        server->routes().Get("/api/client/info", [=](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, contentType.c_str());
        });
        server->start();
    }
};

// Compares the whole request target as one string, so a changed order, a missing parameter or a
// different encoding of any value fails the test.
TEST_F(Attribution, RequestCarriesTheQueryInOrderWithOnlyTzEncoded) {
    init();
    // With the time fixed, mt and ct are both exactly 1700000123, in whole seconds.
    ScopedManualClock clock(QDateTime::fromSecsSinceEpoch(1700000123));
    serve(200, R"({"data":{"track_info":""}})");
    Async::waitFor(EventTrackingHelper::attribution());
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.host, "download.lumora-api.test");
    const QString tz = CommonHelper::getTimezone();
    // A zone text without a sign would make the encoding check below mean nothing. Only a plus is
    // replaced by %2B; a minus goes out as it is.
    ASSERT_TRUE(tz.contains(u'+') || tz.contains(u'-'));
    // Without a known screen size the request still carries both parameters, as sw=0 and sh=0. The
    // cast to qint64 below cuts a fractional size down to whole numbers.
    const auto screen = Config::screenSize().value_or(QSizeF(0, 0));
    const std::string expected =
        ("/api/client/info?mt=1700000123&ct=1700000123&ot=1&ov=10.0.22631&tz=" +
         QString(tz).replace(u'+', QStringLiteral("%2B")) + "&cc=" + QString::number(QThread::idealThreadCount()) +
         "&sw=" + QString::number(qint64(screen.width())) + "&sh=" + QString::number(qint64(screen.height())) +
         "&cl=en&h=" + Provisioning::text("/clientKey"))
            .toStdString();
    EXPECT_EQ(r.target, expected);
    EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(r.header("user-agent"), Config::webviewUserAgent().toStdString());
}

struct SkipCase {
    const char* name;
    const char* ini;
    bool asks;
};

// Combines the server fixture with a parameter, so that each case starts with its own config.ini.
class AttributionSkip : public Attribution, public testing::WithParamInterface<SkipCase> {};

TEST_P(AttributionSkip, AsksOnlyWithoutTrackInfoAndForSaas) {
    // Written before init(), so that the configuration starts out with this content.
    writeIni(GetParam().ini);
    init();
    // What the server answers doesn't matter here, since only the number of requests is checked.
    serve(404, "");
    Async::waitFor(EventTrackingHelper::attribution());
    EXPECT_EQ(server->requests().size(), GetParam().asks ? 1u : 0u);
}

// The presence of the TrackInfo key decides, not its value: "TrackInfo =" with nothing behind it
// already stops the request. An AppType of blanks counts like a missing one, and both ask just as
// "saas" does, while "edu" doesn't.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttributionSkip,
    testing::Values(SkipCase{"fresh", "", true}, SkipCase{"saas", "[Main]\nAppType = saas\n", true},
                    SkipCase{"blank_app_type", "[Main]\nAppType =   \n", true},
                    SkipCase{"empty_track_info", "[Main]\nTrackInfo =\n", false},
                    SkipCase{"stored_track_info", "[Main]\nTrackInfo = e30=\n", false},
                    SkipCase{"other_app_type", "[Main]\nAppType = edu\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct StoreCase {
    const char* name;
    int status;
    std::string body;
    const char* contentType;
    // An empty QString() is not the same as none: the key then exists with an empty value, and by
    // the skip cases above that keeps later starts from asking again.
    std::optional<QString> stored;  // the TrackInfo value, none when nothing is stored
    QString appType;                // Config::appType() afterwards
};

class AttributionStore : public Attribution, public testing::WithParamInterface<StoreCase> {};

TEST_P(AttributionStore, StoresOnlyATextTrackInfoOfASuccessfulAnswer) {
    const auto& c = GetParam();
    init();
    serve(c.status, c.body, c.contentType);
    Async::waitFor(EventTrackingHelper::attribution());
    // Proves that the answer was really fetched, so that a missing record comes from its content
    // and not from a request that was never made.
    ASSERT_EQ(server->requests().size(), 1u);
    runEventLoopFor(50ms);  // config.ini is written on a later turn of the loop

    EXPECT_EQ(Config::existTrackInfo(), c.stored.has_value());
    const QString file = QString::fromUtf8(TestEnv::readFile(Config::iniConfigFile()));
    // The value is looked up through Config and also in the text of the file, so a value that is
    // held but never written would be noticed.
    if (c.stored) {
        EXPECT_EQ(Config::getIniConfig(QStringLiteral("TrackInfo")), *c.stored);
        EXPECT_TRUE(file.contains(QStringLiteral("TrackInfo = ") + *c.stored)) << file.toStdString();
    } else {
        // Neither init() nor a rejected answer may create config.ini, so the missing file shows
        // that nothing at all was stored.
        EXPECT_FALSE(QFileInfo::exists(Config::iniConfigFile()));
    }
    EXPECT_EQ(Config::appType(), c.appType);
}

// The Base64 text itself is what ends up under TrackInfo, not the decoded JSON; its "apptype" then
// becomes visible as Config::appType().
const QString kTrack = base64Json(R"({"appvisitor":"v-1","appgaid":"g-1","apptype":"edu"})");

// An unsuccessful status, a body that isn't JSON, and a track_info that is missing or a number
// store nothing. An empty body or a "data" that isn't an object stores an empty value. Any text is
// stored as it came, even "%%%", which can't be decoded; the app type then stays "saas", as it
// does for a decoded apptype of 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttributionStore,
    testing::Values(
        StoreCase{"record", 200, R"({"status":0,"data":{"track_info":")" + kTrack.toStdString() + R"("}})",
                  "application/json", kTrack, QStringLiteral("edu")},
        StoreCase{"not_found", 404, R"({"data":{"track_info":")" + kTrack.toStdString() + R"("}})",
                  "application/json", std::nullopt, QStringLiteral("saas")},
        StoreCase{"number", 200, R"({"data":{"track_info":5}})", "application/json", std::nullopt,
                  QStringLiteral("saas")},
        StoreCase{"missing", 200, R"({"data":{}})", "application/json", std::nullopt, QStringLiteral("saas")},
        StoreCase{"not_json", 200, "<html>down</html>", "text/html", std::nullopt, QStringLiteral("saas")},
        StoreCase{"data_not_object", 200, R"({"data":"x"})", "application/json", QString(), QStringLiteral("saas")},
        StoreCase{"empty_body", 200, "", "application/json", QString(), QStringLiteral("saas")},
        StoreCase{"not_base64", 200, R"({"data":{"track_info":"%%%"}})", "application/json",
                  QStringLiteral("%%%"), QStringLiteral("saas")},
        StoreCase{"apptype_not_text", 200,
                  R"({"data":{"track_info":")" + base64Json(R"({"apptype":3})").toStdString() + R"("}})",
                  "application/json", base64Json(R"({"apptype":3})"), QStringLiteral("saas")}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows one record through all its uses: appgaid becomes GAID, appvisitor becomes VisitorID, and
// both return in the home page address together with the app type.
TEST_F(Attribution, StoredRecordSetsTheIdsAndLaterStartsDoNotAsk) {
    init();
    serve(200, R"({"data":{"track_info":")" + kTrack.toStdString() + R"("}})");
    Async::waitFor(EventTrackingHelper::attribution());
    EXPECT_EQ(Config::getIniConfig(QStringLiteral("GAID")), QStringLiteral("g-1"));
    EXPECT_EQ(Config::getIniConfig(QStringLiteral("VisitorID")), QStringLiteral("v-1"));
    // The address carries the app type with "-win" added, so "edu" becomes "edu-win". Checking
    // only the end leaves the host and path open.
    EXPECT_TRUE(Config::appHomePageUrl().endsWith(QStringLiteral("apptype=edu-win&lang=") + Config::appLanguageCode() +
                                                  QStringLiteral("&appgaid=g-1&appvisitor=v-1")));
    // Stands for a later start: TrackInfo exists now, so the count of requests stays at 1.
    Async::waitFor(EventTrackingHelper::attribution());
    EXPECT_EQ(server->requests().size(), 1u);
}

// serve() isn't called, so nothing answers. The failure must stay inside the attribution task, and
// since no TrackInfo is stored, a later start is free to ask again.
TEST_F(Attribution, NoServerIsQuiet) {
    init();
    EXPECT_NO_THROW(Async::waitFor(EventTrackingHelper::attribution()));
    EXPECT_FALSE(Config::existTrackInfo());
}

// ---- installation report ----

class Installation : public HttpsConfigFixture {
protected:
    void SetUp() override {
        HttpsConfigFixture::SetUp();
        // GTEST_SKIP() in the base class only returns from the base SetUp(), so this one has to
        // check for the skip and stop by itself.
        if (IsSkipped()) return;
        writeIni("[Main]\nTrackInfo =\n");  // no attribution request in the way
        init();
        logger.init(Config::logDir());
        // Log events and uncaught errors are the only signs of how the report's task ended,
        // because the tests don't hold that task themselves.
        logger.setEventSink([this](const LogEvent& event) { logged.push_back(event); });
        Async::setUncaughtErrorHook([this](std::exception_ptr e) { uncaught.push_back(Async::describe(e)); });
    }
    void TearDown() override {
        // Both callbacks captured this and append to its vectors, so they have to be removed
        // before the fixture is destroyed.
        logger.setEventSink(nullptr);
        Async::setUncaughtErrorHook(nullptr);
        // The token is static and would otherwise carry over into the next test.
        PassportService::userApiToken.clear();
        ConfigFixture::TearDown();
    }

    // Keeps each posted body as it arrived, because the test later deciphers it and computes its
    // signature again from the same bytes.
    void serve(std::string body) {
        server->routes().Post("/base/support/v2/client/collections",
                              [=, this](const httplib::Request& req, httplib::Response& res) {
                                  bodies.add(req.body);
                                  res.set_content(body, "text/plain");
                              });
        server->start();
    }

    // The report's task has ended: its last step logged the answer, or its
    // failure reached the uncaught-error hook.
    bool reportEnded() const {
        // True for either outcome, so a caller has to look at uncaught to tell them apart. Without
        // a server the task also ends by the log line, as NoServerEndsQuietly shows with its empty
        // uncaught list.
        return !uncaught.empty() || std::any_of(logged.begin(), logged.end(), [](const LogEvent& event) {
                   return event.message.startsWith(QStringLiteral("installation report sent"));
               });
    }

    // The app id and key the report is made with. With them the tests can play the server:
    // encipher an answer, decipher a body and check the signature.
    const CryptoItem item{Provisioning::text("/crypto/459/appId"), Provisioning::text("/crypto/459/secretKey")};
    // Created with the fixture and so before SetUp(): the program starts at 1700000000, and its
    // time moves only when a test calls advance().
    ScopedManualClock clock{QDateTime::fromSecsSinceEpoch(1700000000)};
    std::vector<LogEvent> logged;
    std::vector<QString> uncaught;
};

TEST_F(Installation, LeavesEightSecondsAfterStartEncipheredAndSigned) {
    // The answer has to be enciphered with the same key, since the task deciphers it; plain text
    // would end in the uncaught-error hook.
    serve(CryptoHelper::encrypt(QStringLiteral("{\"status\":200}"), item.secretKey).toStdString());
    // This returns although the clock stands still, so init() only schedules the report and
    // doesn't wait for the eight seconds itself.
    Async::waitFor(EventTrackingHelper::init(Config::userDataDir()));
    // Set after init() on purpose: a token read too early would still be empty. Its middle field,
    // 77, has to appear as user_id below.
    PassportService::userApiToken = QStringLiteral("\"tok,77,x\"");  // read when sending

    // One millisecond short of the delay. The 300 ms that follow are real time, giving a request
    // sent too early the chance to arrive and be seen.
    clock.advance(7999ms);
    runEventLoopFor(300ms);
    EXPECT_TRUE(server->requests().empty()) << "sent before 8 s";
    clock.advance(1ms);
    ASSERT_TRUE(server->waitForRequests(1));
    // The wait above ends once the request has reached the server. The task still has to receive,
    // decipher and log the answer, and the checks of logged at the end depend on that.
    runEventLoopFor(100ms);

    const auto requests = server->requests();
    const auto& r = requests[0];
    const std::string body = bodies.all().at(0);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.host, "gw.lumora-api.test");
    EXPECT_EQ(r.target, "/base/support/v2/client/collections");
    EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(r.header("content-length"), std::to_string(body.size()));
    EXPECT_EQ(r.header("user-agent"), Config::webviewUserAgent().toStdString());

    // The server's check of "X-Encrypt": seconds, app id, MD5 over the signed text.
    const QStringList sig = QString::fromStdString(r.header("x-encrypt")).split(u',');
    ASSERT_EQ(sig.size(), 3);
    // The time of sending, not of the start: 1700000000 plus the 8 seconds.
    EXPECT_EQ(sig[0], QStringLiteral("1700000008"));
    EXPECT_EQ(sig[1], item.appId);
    // The order of the parts matters to the hash: path, method, trimmed body, seconds, app id and
    // key, joined without separators. The body is the enciphered text, not the JSON inside it.
    const QString signedText = QStringLiteral("/base/support/v2/client/collections") + "POST" +
                               QString::fromStdString(body).trimmed() + sig[0] + item.appId + item.secretKey;
    EXPECT_EQ(sig[2], QCryptographicHash::hash(signedText.toUtf8(), QCryptographicHash::Md5).toHex());

    const json report = json::parse(CryptoHelper::decrypt(QString::fromStdString(body), item.secretKey).toStdString());
    std::vector<std::string> keys;
    for (const auto& [key, value] : report.items()) keys.push_back(key);
    // The order of the keys can be checked because json is nlohmann::ordered_json here; the
    // default json type would have sorted them by name.
    EXPECT_EQ(keys, (std::vector<std::string>{"platform", "product_id", "device_hash", "user_id", "apptype",
                                              "app_version", "language", "ui_language_code", "os_version",
                                              "os_language", "start_time", "end_time"}));
    EXPECT_EQ(report["platform"], "windows");
    EXPECT_EQ(report["product_id"], 459);
    EXPECT_EQ(report["device_hash"], EventTrackingHelper::getDeviceHash().toStdString());
    // A number, not the text "77" that was cut from the token.
    EXPECT_EQ(report["user_id"], 77);
    EXPECT_EQ(report["apptype"], "saas");
    EXPECT_EQ(report["app_version"], Config::appVersion().toStdString());
    EXPECT_EQ(report["language"], Config::appLanguageCode().toStdString());
    EXPECT_EQ(report["ui_language_code"], Config::appLanguageCode().toStdString());
    EXPECT_EQ(report["os_version"], ("windows " + Config::systemVersion()).toStdString());
    EXPECT_EQ(report["start_time"], 1700000000);
    // Only a lower bound: the end lies at least the 8 seconds of the delay after the start.
    EXPECT_GE(report["end_time"].get<qint64>() - report["start_time"].get<qint64>(), 8);

    EXPECT_TRUE(uncaught.empty());
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back().level, LogLevel::debug);
    EXPECT_FALSE(logged.back().message.contains(QString::fromStdString(body))) << "no report body in the log";
}

// The page is no Base64, so deciphering throws after the request has been answered. The error has
// to arrive at the hook exactly once, with this text.
TEST_F(Installation, AnswerThatDoesNotDecipherReachesTheUncaughtHook) {
    serve("<html>Bad gateway</html>");
    Async::waitFor(EventTrackingHelper::init(Config::userDataDir()));
    clock.advance(8s);
    ASSERT_TRUE(server->waitForRequests(1));
    runEventLoopFor(200ms);
    EXPECT_EQ(uncaught, std::vector<QString>{QStringLiteral("the cipher text is not Base64")});
}

TEST_F(Installation, NoServerEndsQuietly) {
    Async::waitFor(EventTrackingHelper::init(Config::userDataDir()));
    clock.advance(8s);
    // No request can be awaited here, so the test polls for the end of the task. Without this, the
    // empty uncaught list would also pass while the task was still running.
    ASSERT_TRUE(waitUntil([this] { return reportEnded(); })) << "the report's task did not end";
    EXPECT_TRUE(uncaught.empty());
}

// ---- device hash ----

class DeviceHash : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        init();
    }
    QString dir() const { return Config::userDataDir(); }
    QString file() const { return QDir(dir()).filePath(QStringLiteral(".device.bin")); }
};

// An id of 32 hexadecimal digits is returned unchanged, and no file is written for it.
TEST_F(DeviceHash, UsableDeviceIdNeedsNoFile) {
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    EXPECT_EQ(EventTrackingHelper::deviceHash(id, dir()), id);
    EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(DeviceHash, FileIsCreatedOnceAndReused) {
    // An empty id makes deviceHash() fall back on the file. The file holds just the 32 digits,
    // with no line end.
    const QString first = EventTrackingHelper::deviceHash(QString(), dir());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first).hasMatch()) << first.toStdString();
    EXPECT_EQ(TestEnv::readFile(file()), first.toUtf8());
    // "short-id" isn't usable as a hash either, and the file that exists by now decides: the same
    // value comes back instead of a new one.
    EXPECT_EQ(EventTrackingHelper::deviceHash(QStringLiteral("short-id"), dir()), first);
}

TEST_F(DeviceHash, DamagedFileIsReplaced) {
    // Content of the wrong form must not be returned as a hash. A new one takes its place in the
    // file, so the next call finds a usable value.
    TestEnv::writeFile(file(), "damaged\n");
    const QString hash = EventTrackingHelper::deviceHash(QString(), dir());
    EXPECT_EQ(hash.size(), 32);
    EXPECT_EQ(TestEnv::readFile(file()), hash.toUtf8());
}

TEST_F(DeviceHash, UnwritableFolderFails) {
    // The folders are not created on demand. A hash that can't be kept would differ at the next
    // start, so the call throws instead of returning one.
    EXPECT_ANY_THROW(EventTrackingHelper::deviceHash(QString(), dir() + QStringLiteral("/missing/folder")));
}
}  // namespace
