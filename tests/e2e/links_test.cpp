// Links from the desktop, as a mail or a chat hands them to the program: a
// link to a map page opens that page, whether the program runs or not; a
// foreign or malformed link is refused with a short message and nothing of
// it is requested; the launcher's About and Clear cache reach the running
// program.
#include <gtest/gtest.h>

#include "support/event_loop.h"
#include "support/journey.h"
#include "support/test_env.h"

namespace {
using namespace std::chrono_literals;

class Links : public Journey {
protected:
    // A second start with these arguments hands them over and ends with code 0.
    void secondStart(const QStringList& arguments) {
        LumoraProcess second(program->dataHome());
        second.start(arguments);
        ASSERT_TRUE(second.waitForExit()) << "the second start kept running";
        EXPECT_EQ(second.exitCode(), 0);
    }

    // Nothing but the simulator's own bookkeeping was asked of the web hosts.
    void expectNoPageRequested() {
        for (const auto& r : sim->requests())
            EXPECT_FALSE(r["method"] == "GET" && r["path"] != "/favicon.ico" &&
                         r["path"].get<std::string>().rfind("/assets/", 0) != 0 &&
                         (r["host"] == "app.lumora.test" || r["host"] == "evil.test"))
                << r["host"] << r["path"];
    }
};

TEST_F(Links, MapPageLinksOpenAndOthersAreRefusedWhetherTheProgramRunsOrNot) {
    // Not running, a foreign link: the program starts at its home page and says it cannot open the link.
    program->start({QStringLiteral("https://evil.test/app/docs/Ab12")});
    waitForShown("recent");
    closeDialog(QStringLiteral("^Lumora$"), QStringLiteral("Return"));

    // Running: the link travels to the running program, which loads it.
    sim->clearRequests();
    secondStart({QStringLiteral("lumora://app/docs/w3lc0me?from=mail&x=%20y#node-7")});
    EXPECT_FALSE(pageRequest("/app/docs/w3lc0me", "from=mail&x=%20y").is_null()) << "the map page was not requested";
    sim->clearRequests();
    secondStart({QStringLiteral("https://app.lumora.test/app/docs/Zz9?tab=2")});
    EXPECT_FALSE(pageRequest("/app/docs/Zz9", "tab=2").is_null()) << "the service's address was not requested";

    // Refused while running: a message, the page stays, nothing is requested.
    for (const QString& link : {QStringLiteral("javascript:alert(1)"), QStringLiteral("file:///etc/passwd"),
                                QStringLiteral("lumora://../../etc/passwd"),
                                QStringLiteral("lumora://app/recents?state=xyz&action=login"),
                                QStringLiteral("lumora://app/docs/a?q=") + QString(9000, u'x')}) {
        sim->clearRequests();
        secondStart({link});
        closeDialog(QStringLiteral("^Lumora$"), QStringLiteral("Return"));
        expectNoPageRequested();
    }

    // The launcher's actions: the tray's dialogs.
    secondStart({QStringLiteral("--about")});
    closeDialog(QStringLiteral("^Lumora$"), QStringLiteral("Return"));
    secondStart({QStringLiteral("--clear-cache")});
    closeDialog(QStringLiteral("^Clear cache$"), QStringLiteral("Escape"));
    EXPECT_TRUE(program->running()) << "Cancel ended the program";

    // Not running, a map page link: loaded instead of the home page.
    program->stop();
    sim->clearRequests();
    program->start({QStringLiteral("lumora://app/docs/Cd34?from=chat")});
    EXPECT_FALSE(pageRequest("/app/docs/Cd34", "from=chat").is_null()) << "the map page was not requested";
    for (const auto& r : sim->requests()) EXPECT_NE(r["path"], "/app/recents") << "the home page was loaded too";

    // Not running, the launcher's About: the program starts, then shows it over the main window.
    program->stop();
    program->start({QStringLiteral("--about")});
    closeDialog(QStringLiteral("^Lumora$"), QStringLiteral("Return"));
    EXPECT_TRUE(program->running());
}

}  // namespace
