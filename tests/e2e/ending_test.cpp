// How the program ends: every way of ending keeps what the engine holds (a
// sign-in made just before the end is there at the next start); closing the
// main window with a pop-up open ends the program; a second start for the
// same folder only brings the running program forward.
#include <gtest/gtest.h>
#include <csignal>

#include "support/event_loop.h"
#include "support/journey.h"
#include "support/test_env.h"
#include "support/tray_host.h"

namespace {
using namespace std::chrono_literals;

const QString kPopupTitle = QStringLiteral("^Sign in with Google$");

class Ending : public Journey {
protected:
    // Signs in through the provider's pop-up; returns once the page shows the account's maps.
    void signInAs(int account) {
        sim->setSignInAccount(account);
        sim->clearRequests();
        XDesktop::key(mainWindow(), {QStringLiteral("ctrl+g")});
        const auto shown = waitForShown("recent");
        ASSERT_EQ(shown["user"], account) << shown;
    }

    // The program ends by itself within the time a user would accept.
    void expectEndedWithCodeZero() {
        ASSERT_TRUE(program->waitForExit()) << "the program did not end";
        EXPECT_EQ(program->exitCode(), 0);
    }

    void expectSignedInAtStart(int account) {
        sim->clearRequests();
        program->start();
        EXPECT_EQ(waitForShown("recent")["user"], account) << "the sign-in was lost";
    }

    // Requests the simulator received whose path is `path` and whose body holds `text`.
    int received(const std::string& path, const std::string& text = "") {
        int count = 0;
        for (const auto& request : sim->requests())
            if (request["path"] == path && request.value("body", "").find(text) != std::string::npos) ++count;
        return count;
    }
};

// One sign-in per ending, each ended within a second of the page showing the account.
TEST_F(Ending, SignInJustBeforeTheEndIsThereAtTheNextStart) {
    TrayHost tray;
    startAndWaitForHome();

    signInAs(1001);
    tray.chooseFromMenu(program->pid(), 4);  // Quit
    expectEndedWithCodeZero();
    expectSignedInAtStart(1001);

    signInAs(1002);
    ASSERT_EQ(::kill(pid_t(program->pid()), SIGTERM), 0);  // what a log-out sends
    expectEndedWithCodeZero();
    expectSignedInAtStart(1002);

    signInAs(1001);
    XDesktop::askToClose(mainWindow());
    expectEndedWithCodeZero();
    expectSignedInAtStart(1001);
}

TEST_F(Ending, ClosingTheMainWindowWithTheSignInPopUpOpenEndsTheProgram) {
    startAndWaitForHome();
    XDesktop::key(mainWindow(), {QStringLiteral("ctrl+g")});
    ASSERT_TRUE(XDesktop::waitForWindow(kPopupTitle, program->pid()).has_value()) << "no provider pop-up";
    XDesktop::askToClose(mainWindow());
    expectEndedWithCodeZero();
}

TEST_F(Ending, SecondStartRaisesTheRunningProgramAndTouchesNothing) {
    startAndWaitForHome();
    const auto main = mainWindow();
    ASSERT_FALSE(sim->waitForRequest([](const auto& r) { return r["path"] == "/base/support/v2/client/collections"; },
                                     20s)
                     .is_null())
        << "no installation report";
    // The pop-up takes the focus from the main window.
    XDesktop::key(main, {QStringLiteral("ctrl+g")});
    const auto popup = XDesktop::waitForWindow(kPopupTitle, program->pid());
    ASSERT_TRUE(popup.has_value()) << "no provider pop-up";
    XDesktop::focus(*popup);
    // Without a window manager the X server takes a focus request only with a
    // time after the last focus change, and the program asks with the time of
    // the last X event it saw; the hand on the mouse gives it a current one,
    // as in any desktop session.
    XDesktop::moveMouse(XDesktop::geometry(main).center());
    const QByteArray ini = TestEnv::readFile(program->file(QStringLiteral("config.ini")));

    LumoraProcess second(program->dataHome());
    second.start();
    ASSERT_TRUE(second.waitForExit()) << "the second start kept running";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(program->running());
    EXPECT_TRUE(waitUntil([&] { return XDesktop::focusedWindow() == main; }, 15s)) << "the window was not raised";
    EXPECT_EQ(TestEnv::readFile(program->file(QStringLiteral("config.ini"))), ini);
    // The start record leaves once the first page is on screen: counted once it has come.
    ASSERT_TRUE(startRecordStackTrace().has_value()) << "no start record";
    EXPECT_EQ(received("/logstores/lumora-log/track", "app started"), 1) << "a second program started up";
    EXPECT_EQ(received("/api/client/info"), 1);
    EXPECT_EQ(received("/base/support/v2/client/collections"), 1);

    // A program that was killed leaves its lock behind; it never blocks the next start.
    ASSERT_EQ(::kill(pid_t(program->pid()), SIGKILL), 0);
    ASSERT_TRUE(program->waitForExit());
    sim->clearRequests();
    startAndWaitForHome();
    EXPECT_TRUE(program->running());
}

// The start-up's error box, and an exit code of 1 once the user has read it; never a crash.
TEST(FailedStart, SupportFolderThatCannotBeCreatedShowsTheErrorAndEndsWithOne) {
    const QString home = TestEnv::freshDataHome();
    TestEnv::writeFile(home + QStringLiteral("/Corvane"), "a file where a folder belongs");
    LumoraProcess program(home);
    program.start();
    const auto box = XDesktop::waitForWindow(QStringLiteral("^Lumora$"), program.pid());
    ASSERT_TRUE(box.has_value()) << "no error box";
    XDesktop::key(*box, {QStringLiteral("Return")});
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitCode(), 1);
}

}  // namespace
