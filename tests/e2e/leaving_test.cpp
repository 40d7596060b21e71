// Leaving the page as a browser tab is left: a page with an edit it has not
// saved asks "Leave page?" when the user closes the window (and not on
// SIGTERM, where nobody may be waited for), and what its pagehide,
// visibilitychange and unload handlers send arrives every time. Twenty ends
// each way, a few programs (each with a data home of its own) at a time.
#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <memory>
#include <set>

#include "support/event_loop.h"
#include "support/journey.h"
#include "support/test_env.h"

namespace {
using namespace std::chrono_literals;

// The page's question is a dialog of the program's own over the main window,
// titled like the program's other dialogs.
const QString kProgramTitle = QStringLiteral("^Lumora$");
constexpr int kEnds = 20;
constexpr int kAtOnce = 4;
const std::vector<std::string> kAllSaves{"beacon pagehide", "beacon unload", "fetch visibilitychange"};

struct Running {
    std::unique_ptr<LumoraProcess> program;
    XDesktop::Window window = 0;
    std::string edit;  // the page's edit that is not saved yet
};

class LeavingThePage : public Journey {
protected:
    // The open "Leave page?" of the program with `pid`: its window of that
    // title that belongs to another (the main window).
    static std::optional<XDesktop::Window> question(qint64 pid) {
        for (const auto window : XDesktop::windowsNamed(kProgramTitle, pid))
            if (XDesktop::transientFor(window) != 0) return window;
        return std::nullopt;
    }
    static std::optional<XDesktop::Window> waitForQuestion(qint64 pid) {
        std::optional<XDesktop::Window> found;
        waitUntil([&] { return (found = question(pid)).has_value(); }, 10s, 100ms);
        return found;
    }

    // Starts `count` programs, each at a page whose address names it, and
    // makes an edit in each page (a key press, so the page has the user's
    // attention a question needs).
    std::vector<Running> startWithUnsavedEdits(int first, int count) {
        sim->clearRequests();
        std::vector<Running> runs(count);
        for (int i = 0; i < count; ++i) {
            runs[i].program = std::make_unique<LumoraProcess>(TestEnv::freshDataHome());
            runs[i].program->start({QStringLiteral("https://app.lumora.test/app/recents?run=%1").arg(first + i)});
        }
        EXPECT_TRUE(waitUntil([&] { return notes("shown", "list", "recent").size() >= std::size_t(count); }, 60s))
            << "not every page showed its list";
        for (int i = 0; i < count; ++i) {
            const auto window = XDesktop::waitForWindow(Journey::mainWindowTitle(), runs[i].program->pid());
            if (!window) continue;
            runs[i].window = *window;
            // A program still revealing its window may take the focus from
            // the one the key was meant for: the key goes again.
            const std::string prefix = std::to_string(first + i) + "-";
            for (int attempt = 0; attempt < 3 && runs[i].edit.empty(); ++attempt) {
                XDesktop::key(runs[i].window, {QStringLiteral("ctrl+u")});
                waitUntil([&] {
                    for (const std::string& edit : notes("edited", "edit"))
                        if (edit.rfind(prefix, 0) == 0) runs[i].edit = edit;
                    return !runs[i].edit.empty();
                }, 3s);
            }
        }
        // A page that took a key meant for another made a newer edit of its own.
        for (const std::string& edit : notes("edited", "edit"))
            for (int i = 0; i < count; ++i)
                if (edit.rfind(std::to_string(first + i) + "-", 0) == 0) runs[i].edit = edit;
        return runs;
    }

    // The `member` of each note of the page's kind `event` (where `member`
    // is `value`, when one is given).
    std::vector<std::string> notes(const std::string& event, const std::string& member,
                                   const std::string& value = "") const {
        std::vector<std::string> found;
        for (const auto& request : sim->requests()) {
            if (request["path"] != "/app/events") continue;
            const auto note = nlohmann::json::parse(request.value("body", "{}"), nullptr, false);
            if (!note.is_object() || note.value("event", "") != event || !note.contains(member)) continue;
            const std::string text = note[member].is_string() ? note[member].get<std::string>() : note[member].dump();
            if (value.empty() || text == value) found.push_back(text);
        }
        return found;
    }

    // The saves of `edit` that reached the service, as "kind handler", sorted.
    std::vector<std::string> saves(const std::string& edit) const {
        std::vector<std::string> found;
        for (const auto& request : sim->requests()) {
            if (request["path"] != "/app/save") continue;
            const auto body = nlohmann::json::parse(request.value("body", "{}"), nullptr, false);
            if (body.is_object() && body.value("edit", "") == edit)
                found.push_back(body.value("kind", "") + " " + body.value("on", ""));
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // Each program ended by itself with 0, and every save left before it did
    // (the service may take a moment to note the last one).
    void expectEndedAndSaved(std::vector<Running>& runs, int first) {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE("end " + std::to_string(first + i));
            ASSERT_FALSE(runs[i].edit.empty()) << "the page made no edit";
            ASSERT_TRUE(runs[i].program->waitForExit(5000)) << "the program did not end";
            EXPECT_EQ(runs[i].program->exitCode(), 0);
            waitUntil([&] { return saves(runs[i].edit).size() >= kAllSaves.size(); }, 2s);
            EXPECT_EQ(saves(runs[i].edit), kAllSaves);
        }
    }
};

TEST_F(LeavingThePage, ClosingTheWindowAsksAndTheSavesArrive) {
    for (int first = 1; first <= kEnds; first += kAtOnce) {
        auto runs = startWithUnsavedEdits(first, std::min(kAtOnce, kEnds - first + 1));
        for (std::size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE("end " + std::to_string(first + i));
            const qint64 pid = runs[i].program->pid();
            XDesktop::askToClose(runs[i].window);
            auto asked = waitForQuestion(pid);
            ASSERT_TRUE(asked.has_value()) << "the page's question did not show";
            if (first == 1 && i == 0) {
                // Staying keeps the program and the page as they were.
                XDesktop::key(*asked, {QStringLiteral("Escape")});
                ASSERT_TRUE(waitUntil([&] { return !question(pid); }, 15s, 100ms));
                EXPECT_FALSE(runs[i].program->waitForExit(1000)) << "the program ended though the user stayed";
                EXPECT_TRUE(saves(runs[i].edit).empty());
                XDesktop::askToClose(runs[i].window);
                asked = waitForQuestion(pid);
                ASSERT_TRUE(asked.has_value()) << "the page's question did not show again";
            }
            XDesktop::key(*asked, {QStringLiteral("Return")});  // Leave
        }
        expectEndedAndSaved(runs, first);
    }
}

TEST_F(LeavingThePage, SigtermLeavesWithoutAskingAndTheSavesArrive) {
    for (int first = 1; first <= kEnds; first += kAtOnce) {
        auto runs = startWithUnsavedEdits(first, std::min(kAtOnce, kEnds - first + 1));
        for (Running& run : runs) ASSERT_EQ(::kill(pid_t(run.program->pid()), SIGTERM), 0);
        bool asked = false;
        waitUntil([&] {
            bool running = false;
            for (Running& run : runs) {
                if (!run.program->running()) continue;
                running = true;
                asked = asked || question(run.program->pid()).has_value();
            }
            return !running;
        }, 5s);
        EXPECT_FALSE(asked) << "SIGTERM waited for the user";
        expectEndedAndSaved(runs, first);
    }
}
// A signal while the page's question is open: nobody is there to answer, so
// the page is left, and its saves still arrive before the program ends.
TEST_F(LeavingThePage, SigtermWhileThePageAsksLeavesAndTheSavesArrive) {
    auto runs = startWithUnsavedEdits(1, kAtOnce);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("end " + std::to_string(i + 1));
        const qint64 pid = runs[i].program->pid();
        XDesktop::askToClose(runs[i].window);
        ASSERT_TRUE(waitForQuestion(pid).has_value()) << "the page's question did not show";
        ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    }
    expectEndedAndSaved(runs, 1);
}
// Clear cache's "Clear" lets the page leave as the window's close does: the
// user who stays keeps the program and the cache; who leaves has the saves
// arrive and the cache cleared at the next start.
TEST_F(LeavingThePage, ClearCacheLetsThePageLeaveFirst) {
    auto runs = startWithUnsavedEdits(1, 1);
    Running& run = runs[0];
    ASSERT_FALSE(run.edit.empty()) << "the page made no edit";
    const qint64 pid = run.program->pid();
    const auto ini = [&] { return QString::fromUtf8(TestEnv::readFile(run.program->file(QStringLiteral("config.ini")))); };
    const auto clear = [&] {
        LumoraProcess launcher(run.program->dataHome());
        launcher.start({QStringLiteral("--clear-cache")});
        ASSERT_TRUE(launcher.waitForExit());
        const auto dialog = XDesktop::waitForWindow(QStringLiteral("^Clear cache$"), pid);
        ASSERT_TRUE(dialog.has_value()) << "no clear-cache dialog";
        // Cancel has the focus; Tab moves it to Clear.
        XDesktop::key(*dialog, {QStringLiteral("Tab"), QStringLiteral("space")});
    };
    clear();
    auto asked = waitForQuestion(pid);
    ASSERT_TRUE(asked.has_value()) << "the page's question did not show";
    XDesktop::key(*asked, {QStringLiteral("Escape")});  // Stay
    ASSERT_TRUE(waitUntil([&] { return !question(pid); }, 15s, 100ms));
    EXPECT_FALSE(run.program->waitForExit(1000)) << "the program ended though the user stayed";
    EXPECT_TRUE(ini().contains(QStringLiteral("ClearCache = false"))) << ini().toStdString();

    clear();
    asked = waitForQuestion(pid);
    ASSERT_TRUE(asked.has_value()) << "the page's question did not show again";
    XDesktop::key(*asked, {QStringLiteral("Return")});  // Leave
    expectEndedAndSaved(runs, 1);
    EXPECT_TRUE(ini().contains(QStringLiteral("ClearCache = true"))) << ini().toStdString();
}
}  // namespace
