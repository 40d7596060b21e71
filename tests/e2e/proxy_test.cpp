// Behind a proxy: with https_proxy set, the engine's pages and API calls and
// the program's own requests (attribution, installation report, log records)
// all leave through it; a proxy that refuses, wants a login or is down fails
// like the network: the stored answers fill the page and nothing hangs.
//
// The proxy is a real tinyproxy on 127.0.0.1. For the first journey the
// simulator listens on 127.0.0.2 only, while the program's hosts file names
// 127.0.0.1 for every .test host: a direct connection is refused. Only the
// proxy, in a mount namespace of its own, reads a hosts file that names
// 127.0.0.2, and it connects from 127.0.0.3, so the simulator tells a request
// that came through it by its peer address.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

#include "support/event_loop.h"
#include "support/journey.h"
#include "support/test_env.h"

namespace {
using Json = nlohmann::json;

constexpr int kProxyPort = 3128;
const char* const kSimulatorOnlyAddress = "127.0.0.2";
const char* const kProxyOutgoingAddress = "127.0.0.3";

Json provisioning() {
    return Json::parse(TestEnv::readFile(TestEnv::provisioningPath()).toStdString());
}

// tinyproxy in the foreground, its configuration and log in a folder of its own.
class Tinyproxy {
public:
    // `simulatorAddress`: where the .test names lead for the proxy alone.
    Tinyproxy(const QStringList& extraConfig, const QString& simulatorAddress) {
        QByteArray hosts = "127.0.0.1 localhost\n";
        for (const QString& name : qEnvironmentVariable("LUMORA_SIM_HOSTS").split(u' ', Qt::SkipEmptyParts))
            hosts += simulatorAddress.toUtf8() + ' ' + name.toUtf8() + '\n';
        TestEnv::writeFile(_dir.filePath(QStringLiteral("hosts")), hosts);
        QStringList config{QStringLiteral("Port %1").arg(kProxyPort), QStringLiteral("Listen 127.0.0.1"),
                           QStringLiteral("Bind %1").arg(QString::fromLatin1(kProxyOutgoingAddress)),
                           QStringLiteral("Timeout 30"), QStringLiteral("MaxClients 200"),
                           QStringLiteral("LogLevel Info"),
                           QStringLiteral("LogFile \"%1\"").arg(logPath()),
                           QStringLiteral("PidFile \"%1\"").arg(_dir.filePath(QStringLiteral("tinyproxy.pid")))};
        config += extraConfig;
        TestEnv::writeFile(_dir.filePath(QStringLiteral("tinyproxy.conf")), config.join(u'\n').toUtf8() + '\n');
        // The folder is the proxy's: it may give up root for another user.
        QFile::setPermissions(_dir.path(), QFileDevice::Permissions(0x7777));
        _process.setProcessChannelMode(QProcess::ForwardedChannels);
        _process.start(QStringLiteral("unshare"),
                       {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                        QStringLiteral("sh"), QStringLiteral("-c"),
                        QStringLiteral("mount --bind \"$1\" /etc/hosts && exec tinyproxy -d -c \"$2\""),
                        QStringLiteral("sh"), _dir.filePath(QStringLiteral("hosts")),
                        _dir.filePath(QStringLiteral("tinyproxy.conf"))});
        _process.waitForStarted(5000);
        waitUntil([&] {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), kProxyPort);
            return _process.state() != QProcess::Running || probe.waitForConnected(200);
        }, std::chrono::seconds(10), std::chrono::milliseconds(50));
    }
    ~Tinyproxy() {
        _process.terminate();
        if (!_process.waitForFinished(5000)) _process.kill();
        _process.waitForFinished(1000);
    }
    bool running() const { return _process.state() == QProcess::Running; }
    QString logPath() const { return _dir.filePath(QStringLiteral("tinyproxy.log")); }
    QString log() const { return QString::fromUtf8(TestEnv::readFile(logPath())); }
    // The proxy has logged a tunnel asked for to `host`.
    bool sawConnect(const std::string& host) const {
        return waitUntil([&] { return log().contains(QStringLiteral("CONNECT %1:443").arg(QString::fromStdString(host))); },
                         std::chrono::seconds(10), std::chrono::milliseconds(100));
    }

private:
    QTemporaryDir _dir;
    QProcess _process;
};

QString proxyUrl() { return QStringLiteral("http://127.0.0.1:%1").arg(kProxyPort); }

class BehindAProxy : public Journey {
protected:
    void useProxy(const QString& url, const QString& noProxy = QStringLiteral("localhost")) {
        for (const char* name : {"https_proxy", "http_proxy"}) program->setEnvironment(QString::fromLatin1(name), url);
        program->setEnvironment(QStringLiteral("no_proxy"), noProxy);
    }
    // Every request the simulator has received.
    Json received() const { return sim->requests(0); }
};

TEST_F(BehindAProxy, EveryRequestLeavesThroughTheProxy) {
    // The simulator where no direct connection finds it.
    sim.reset();
    sim = std::make_unique<ServiceSim>(kSimulatorOnlyAddress);
    Tinyproxy proxy({}, QString::fromLatin1(kSimulatorOnlyAddress));
    ASSERT_TRUE(proxy.running()) << "tinyproxy did not start";
    useProxy(proxyUrl());

    startAndWaitForHome();
    const Json p = provisioning();
    const std::string api = "gw." + p["apiDomain"].get<std::string>();
    const std::string download = p["downloadHost"].get<std::string>();
    const std::string logService = p["sls"]["project"].get<std::string>() + "." + p["sls"]["endpoint"].get<std::string>();
    const std::string web = p["webHosts"]["international"].get<std::string>();
    // The program's own: attribution at once, the start record, the report after 8 s.
    const auto attribution = sim->waitForRequest([&](const auto& r) { return r["host"] == download && r.contains("status"); });
    EXPECT_FALSE(attribution.is_null()) << "no attribution request";
    const auto started = sim->waitForRequest([&](const auto& r) {
        return r["host"] == logService && r["body"].template get<std::string>().find("app started") != std::string::npos;
    });
    EXPECT_FALSE(started.is_null()) << "no start record";
    const auto report = sim->waitForRequest(
        [&](const auto& r) {
            return r["host"] == api && r["path"] == "/base/support/v2/client/collections" && r.contains("status");
        },
        std::chrono::seconds(30));
    ASSERT_FALSE(report.is_null()) << "no installation report";
    EXPECT_EQ(report["verified"], true);

    // Every request came from the proxy's own address.
    std::set<std::string> hosts;
    for (const auto& record : received()) {
        hosts.insert(record["host"].get<std::string>());
        EXPECT_EQ(record["peer"], kProxyOutgoingAddress)
            << record["method"] << " " << record["host"] << record["path"] << " did not come through the proxy";
    }
    for (const std::string& host : {web, api, download, logService}) EXPECT_TRUE(hosts.count(host)) << host;

    // The proxy's own log names the page's hosts and the program's report hosts.
    for (const std::string& host : {web, api, download, logService})
        EXPECT_TRUE(proxy.sawConnect(host)) << host << " is not in the proxy's log:\n" << proxy.log().toStdString();
}

// A proxy that says no, one that wants a login the program does not have, and
// one that is not there: the page still comes (its host goes direct by
// no_proxy), its lists come from the stored answers, the program's own
// requests wait for a later start, and the program ends when asked.
TEST_F(BehindAProxy, AProxyThatFailsIsAFailingNetwork) {
    const Json p = provisioning();
    const std::string web = p["webHosts"]["international"].get<std::string>();
    // A first start without a proxy stores the lists; attribution waits (its host is away).
    sim->setMode("download", "offline");
    program->start();
    const Json recent = waitForShown("recent");
    const Json starred = waitForShown("starred");
    ASSERT_TRUE(recent.contains("ids") && starred.contains("ids"));
    ASSERT_EQ(storedAnswers("%scope=recent%", 1).size(), 1u);
    ASSERT_EQ(storedAnswers("%scope=starred%", 1).size(), 1u);
    program->stop();
    ASSERT_FALSE(program->running());
    sim->setMode("download", "online");

    struct Case {
        const char* name;
        QStringList config;
        bool listens;     // false: nothing at the proxy's port
        bool readsAsked;  // the proxy reads what is asked before it says no
    };
    const Case cases[] = {
        {"refuses", {QStringLiteral("Deny 127.0.0.0/8")}, true, false},
        {"wants a login", {QStringLiteral("BasicAuth ann s3cret")}, true, true},
        {"is down", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Tinyproxy> proxy;
        if (c.listens) {
            proxy = std::make_unique<Tinyproxy>(c.config, QStringLiteral("127.0.0.1"));
            ASSERT_TRUE(proxy->running());
        }
        useProxy(proxyUrl(), QString::fromStdString("localhost," + web));
        sim->clearRequests();
        program->start();
        EXPECT_EQ(waitForShown("recent")["ids"], recent["ids"]);
        EXPECT_EQ(waitForShown("starred")["ids"], starred["ids"]);
        // Nothing but the page itself reached the service.
        runEventLoopFor(std::chrono::seconds(2));
        for (const auto& record : received())
            EXPECT_EQ(record["host"], web) << record["method"] << " " << record["host"] << record["path"];
        // The requests went to the proxy, which said no.
        if (proxy) EXPECT_GE(proxy->log().count(QStringLiteral("Connect (file descriptor")), 2) << proxy->log().toStdString();
        if (c.readsAsked) {
            EXPECT_TRUE(proxy->sawConnect("gw." + p["apiDomain"].get<std::string>())) << proxy->log().toStdString();
            EXPECT_TRUE(proxy->sawConnect(p["downloadHost"].get<std::string>())) << proxy->log().toStdString();
        }
        if (QFile::exists(program->file(QStringLiteral("config.ini"))))
            EXPECT_FALSE(ini().contains(QStringLiteral("TrackInfo"))) << "the attribution answer came from somewhere";
        program->stop();
        EXPECT_FALSE(program->running()) << "the program did not end";
    }
}

}  // namespace
