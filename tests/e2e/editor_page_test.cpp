// What an editor built for browsers asks of the program, on the simulator's
// page that tries it (/app/try/windows) in the real program: laid out at the
// main window's size from its first paint, a window of its own site that
// knows its opener, its own request time limits, a file saved through the
// file system access API, and its console errors in the diagnostics log.
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/event_loop.h"
#include "support/journey.h"
#include "support/test_env.h"

namespace {
using Json = nlohmann::json;
using namespace std::chrono_literals;

class EditorPage : public Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(QDir().mkpath(downloads()));
        TestEnv::writeFile(configHome.filePath(QStringLiteral("user-dirs.dirs")),
                           "XDG_DOWNLOAD_DIR=\"" + downloads().toUtf8() + "\"\n");
        program->setEnvironment(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
    }
    QString downloads() const { return configHome.filePath(QStringLiteral("Downloads")); }

    // The page's note about `what`, the first after the record numbered `since`.
    Json note(const std::string& what, std::chrono::milliseconds timeout = 30s) {
        const auto record = sim->waitForRequest(
            [&](const ServiceSim::Record& r) {
                if (r["path"] != "/app/events") return false;
                const auto body = Json::parse(r["body"].get<std::string>(), nullptr, false);
                return body.is_object() && body.value("page", "") == "windows" && body.value("what", "") == what;
            },
            timeout);
        return record.is_null() ? Json() : Json::parse(record["body"].get<std::string>());
    }
    // A key in the page, after a click on an empty spot of it, as a user would.
    void press(const QString& key) {
        const auto window = mainWindow();
        XDesktop::focus(window);
        XDesktop::click(XDesktop::geometry(window).topLeft() + QPoint(1200, 40));
        XDesktop::key(window, {key});
    }
    QString logText() const {
        const QDate today = QDate::currentDate();
        const QString name = QStringLiteral("logs/%1-%2-%3.log").arg(today.year()).arg(today.month()).arg(today.day());
        return QString::fromUtf8(TestEnv::readFile(program->file(name)));
    }

    QTemporaryDir configHome;
};

TEST_F(EditorPage, GetsWhatABrowserGivesIt) {
    program->start({QStringLiteral("--verbose"), QStringLiteral("lumora://app/try/windows")});

    // Laid out once, at the main window's size, before the launch window gives way.
    const Json layout = note("layout", 60s);
    ASSERT_FALSE(layout.is_null()) << "the page never loaded";
    EXPECT_EQ(layout["first"], Json::array({1380, 850})) << layout;
    EXPECT_EQ(layout["frame"], Json::array({1380, 850})) << layout;
    EXPECT_EQ(layout["load"], Json::array({1380, 850})) << layout;
    ASSERT_TRUE(waitUntil([&] { return XDesktop::geometry(mainWindow()).size() == QSize(1380, 850); }, 20s));

    // A window of its own site, opened by the engine for the page: the two talk.
    press(QStringLiteral("1"));
    const Json opener = note("opener");
    EXPECT_EQ(opener["via"], "open") << opener;
    EXPECT_EQ(opener["sameWindow"], true) << opener;
    const Json child = note("child");
    EXPECT_EQ(child["opener"], true) << child;
    EXPECT_EQ(child["welcomed"], true) << child;
    ASSERT_TRUE(XDesktop::waitForWindow(QStringLiteral("^Connected to the opener$"), program->pid()).has_value());

    // The page's own time limit, and the host's where it is the shorter (8 s
    // for the service's API): each request ends at its own, not at the other.
    sim->setMode("api", "slow", "&delay_ms=12000");
    press(QStringLiteral("3"));
    const Json timeouts = note("timeouts");
    sim->setMode("api", "online");
    ASSERT_EQ(timeouts["results"].size(), 2u) << timeouts;
    const Json& own = timeouts["results"][0];
    const Json& hosts = timeouts["results"][1];
    EXPECT_EQ(own["event"], "timeout") << own;
    EXPECT_GE(own["ms"].get<int>(), 1000) << own;
    EXPECT_LT(own["ms"].get<int>(), 8000) << "the page's 1 s limit waited for the host's: " << own;
    EXPECT_EQ(hosts["event"], "timeout") << hosts;
    EXPECT_GE(hosts["ms"].get<int>(), 8000) << hosts;
    EXPECT_LT(hosts["ms"].get<int>(), 10000) << "the host's 8 s limit did not apply: " << hosts;

    // Saved through the picker's handle, in the file the user chose.
    press(QStringLiteral("4"));
    const auto dialog = XDesktop::waitForWindow(QStringLiteral("^Save"), program->pid());
    ASSERT_TRUE(dialog.has_value()) << "no save dialog";
    XDesktop::key(*dialog, {QStringLiteral("Return")});
    const Json saved = note("save");
    EXPECT_EQ(saved["ok"], true) << saved;
    EXPECT_EQ(TestEnv::readFile(QDir(downloads()).filePath(QStringLiteral("try-map.txt"))),
              QByteArray("A map saved by the page\n"));

    // The console's warnings, errors and uncaught errors reach the log, masked.
    press(QStringLiteral("6"));
    ASSERT_TRUE(waitUntil([&] { return logText().contains(QStringLiteral("a rejection nobody handled")); }, 20s))
        << logText().toStdString();
    program->stop();
    const QString log = logText();
    const QString page = QStringLiteral("https://app.lumora.test/app/try/windows:");
    for (const QString& line : {QStringLiteral("[W] page console warning: try-windows: a warning (") + page,
                                QStringLiteral("[W] page console error: try-windows: an error with access_token=***"),
                                QStringLiteral("\\u001b[31m an escape and a\\rcarriage return (") + page,
                                QStringLiteral("[W] page console error: Uncaught Error: try-windows: an uncaught error (") + page,
                                QStringLiteral("[W] page console error: Uncaught (in promise) Error: try-windows: a rejection")})
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("abc123secret")));
    // The program's own page script is not the page's.
    EXPECT_FALSE(log.contains(QStringLiteral("page console warning: ####")));
}

}  // namespace
