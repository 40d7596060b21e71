// Diagnostics a user switches on: off by default the day's log file stays
// empty; with --verbose or "Diagnostics = true" in config.ini it holds the
// whole run from its first line; and a signed-in journey with an export
// leaves none of the secrets the service handed out in it.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/event_loop.h"
#include "support/journey.h"
#include "support/test_env.h"

namespace {
using Json = nlohmann::ordered_json;  // the account record in the order the service wrote it

class DiagnosticsLog : public Journey {
protected:
    QString logText() const {
        const QString name = QStringLiteral("%1-%2-%3.log")
                                 .arg(QDate::currentDate().year())
                                 .arg(QDate::currentDate().month())
                                 .arg(QDate::currentDate().day());
        return QString::fromUtf8(TestEnv::readFile(program->file(QStringLiteral("logs/") + name)));
    }
    // The program's own requests of a start: the attribution at once, the installation report after 8 s.
    void waitForTheReports() {
        const auto report = sim->waitForRequest(
            [](const auto& r) { return r["path"] == "/base/support/v2/client/collections" && r.contains("status"); },
            std::chrono::seconds(30));
        ASSERT_FALSE(report.is_null()) << "no installation report";
    }
};

TEST_F(DiagnosticsLog, OffByDefaultAndFromTheFirstLineWhenSwitchedOn) {
    struct Case {
        const char* name;
        QStringList arguments;
        QByteArray ini;
        bool written;
    };
    const Case cases[] = {
        {"default", {}, {}, false},
        {"--verbose", {QStringLiteral("--verbose")}, {}, true},
        {"config.ini", {}, "[Main]\nDiagnostics = true\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program = std::make_unique<LumoraProcess>(TestEnv::freshDataHome());
        if (!c.ini.isEmpty()) TestEnv::writeFile(program->file(QStringLiteral("config.ini")), c.ini);
        sim->clearRequests();
        program->start(c.arguments);
        waitForShown("recent");
        waitForShown("starred");
        waitForTheReports();
        // The program writes its line once the answer is in.
        if (c.written) waitUntil([&] { return logText().contains(QStringLiteral("installation report sent")); });
        program->stop();
        const QString log = logText();
        if (!c.written) {
            EXPECT_TRUE(log.isEmpty()) << log.toStdString();
            continue;
        }
        const QStringList lines = log.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_GT(lines.size(), 5) << log.toStdString();
        // The first line of start-up, before config.ini was read.
        EXPECT_TRUE(lines[0].contains(QStringLiteral("[I] Lumora ")) && lines[0].contains(QStringLiteral(" starting on ")))
            << lines[0].toStdString();
        // Every level, in the printer's format.
        for (const char* tag : {"[D] HTTP GET https://", "[I] app started, cost: ", "[W] onWebViewLoadStop: "})
            EXPECT_TRUE(log.contains(QString::fromLatin1(tag))) << tag << "\n" << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("/base/support/v2/client/collections")));
    }
}

TEST_F(DiagnosticsLog, ASignedInJourneyWithAnExportLeavesNoSecretInTheLog) {
    QTemporaryDir configHome;
    const QString downloads = configHome.filePath(QStringLiteral("Downloads"));
    ASSERT_TRUE(QDir().mkpath(downloads));
    TestEnv::writeFile(configHome.filePath(QStringLiteral("user-dirs.dirs")),
                       "XDG_DOWNLOAD_DIR=\"" + downloads.toUtf8() + "\"\n");
    program->setEnvironment(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
    sim->setSignInAccount(1001);
    program->start({QStringLiteral("--verbose")});
    waitForShown("recent");

    // Sign in through the provider's pop-up.
    XDesktop::key(mainWindow(), {QStringLiteral("ctrl+g")});
    const auto exchange = sim->waitForRequest(
        [](const auto& r) { return r["path"] == "/base/passport/v2/login/state" && r.contains("status"); },
        std::chrono::seconds(30));
    ASSERT_FALSE(exchange.is_null()) << "no passport exchange";
    const auto userCall = sim->waitForRequest(
        [](const auto& r) { return r["path"] == "/app/lumora/v3/user/1001" && r.contains("status"); });
    ASSERT_FALSE(userCall.is_null()) << "the account record was never asked for";
    const auto asAccount = sim->waitForRequest([](const auto& r) {
        return r["path"] == "/app/lumora/v3/documents" &&
               r["headers"].value("authorization", "").find(",1001,") != std::string::npos && r.contains("status");
    });
    ASSERT_FALSE(asAccount.is_null()) << "the page never asked as the account";
    const auto shownAsAccount = sim->waitForRequest([](const auto& r) {
        const auto note = shownNote(r, "recent");
        return note && (*note)["user"] == 1001;
    }, std::chrono::seconds(30));
    ASSERT_FALSE(shownAsAccount.is_null()) << "the page never showed the account's maps";

    // Export a map through the save dialog. A click first, as a user would:
    // after the pop-up the page may not have the keyboard.
    const auto window = mainWindow();
    XDesktop::click(XDesktop::geometry(window).topLeft() + QPoint(1000, 120));
    XDesktop::key(window, {QStringLiteral("ctrl+e")});
    const auto dialog = XDesktop::waitForWindow(QStringLiteral("^Save"), program->pid());
    ASSERT_TRUE(dialog.has_value()) << "no save dialog";
    XDesktop::key(*dialog, {QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(QDir(downloads).filePath(QStringLiteral("Recent mind maps.md"))); },
                          std::chrono::seconds(20)));
    waitForTheReports();
    ASSERT_TRUE(startRecordStackTrace().has_value()) << "no start record at the log service";
    waitUntil([&] {
        const QString log = logText();
        return log.contains(QStringLiteral("installation report sent")) && log.contains(QStringLiteral("export saved: "));
    });
    program->stop();

    // What the service handed out and what the program sent it.
    std::vector<std::pair<std::string, std::string>> secrets;  // {what, value}
    const auto add = [&](const std::string& what, const std::string& value) {
        if (value.size() >= 6) secrets.emplace_back(what, value);
    };
    const Json passport = Json::parse(exchange["response"].get<std::string>());
    const std::string token = passport["data"]["api_token"].get<std::string>();
    add("token", token);
    add("token's last field", token.substr(token.rfind(',') + 1));
    add("sign-in state", Json::parse(exchange["body"].get<std::string>())["state"].get<std::string>());
    const Json user = Json::parse(userCall["response"].get<std::string>())["data"];
    add("account record", user.dump());
    add("account e-mail", user["email"].get<std::string>());
    for (const auto& record : sim->requests(0)) {
        for (const char* header : {"authorization", "cookie", "x-encrypt", "proxy-authorization"})
            add(std::string(header) + " header", record["headers"].value(header, ""));
        const std::string path = record["path"].get<std::string>();
        if (path == "/base/support/v2/client/collections" || path == "/logstores/lumora-log/track") {
            add("report body " + path, record["body"].get<std::string>());
            if (record.contains("plain")) add("report " + path, record["plain"].get<std::string>());
        }
    }
    const Json p = Json::parse(TestEnv::readFile(TestEnv::provisioningPath()).toStdString());
    add("report key 459", p["crypto"]["459"]["secretKey"].get<std::string>());
    add("report key 460", p["crypto"]["460"]["secretKey"].get<std::string>());
    add("client key", p["clientKey"].get<std::string>());

    const std::string log = logText().toStdString();
    // The journey is in the log: sign-in, the account's calls, the export and the reports.
    for (const char* part : {"/base/passport/v2/login/state", "/app/lumora/v3/user/1001", "/app/lumora/v3/documents",
                             "/base/support/v2/client/collections", "/api/client/info", "export saved: "})
        EXPECT_NE(log.find(part), std::string::npos) << part << " is not in the log";
    ASSERT_GT(secrets.size(), 10u);
    for (const auto& [what, value] : secrets)
        EXPECT_EQ(log.find(value), std::string::npos) << "the " << what << " is in the log: " << value;
}

}  // namespace
