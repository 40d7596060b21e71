// Full screen in the real program under a real window manager, on the
// simulator's presentation page: the page's requestFullscreen() resolves and
// the window covers the screen; Escape, F11 and the page's exitFullscreen()
// each give the window back exactly where and how big it was, maximised
// included; F11 alone makes the whole page full screen; a pop-up does the
// same; and the program that ends in full screen keeps the window's own place.
#include <QProcess>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "support/event_loop.h"
#include "support/journey.h"
#include "support/managed_desktop.h"

using namespace std::chrono_literals;
using Json = nlohmann::json;
using Desktop = ManagedDesktop;

namespace {
const QRect kScreen{0, 0, 1920, 1080};
const QString kPage = QStringLiteral("https://app.lumora.test/app/try/fullscreen");

class Fullscreen : public Journey {
protected:
    // The page's note of `what` (ready, resolved, entered, left, resized)
    // since the requests were last cleared, from the main window or from the
    // pop-up, and with the window's inner size when one is given.
    Json waitForNote(const std::string& what, bool inWindow = false, std::optional<QSize> inner = std::nullopt) {
        const auto record = sim->waitForRequest([&](const ServiceSim::Record& r) {
            if (r["method"] != "POST" || r["path"] != "/app/events") return false;
            const auto note = Json::parse(r["body"].get<std::string>(), nullptr, false);
            return note.is_object() && note.value("event", "") == "fullscreen" && note.value("what", "") == what &&
                   note.value("inWindow", false) == inWindow &&
                   (!inner || note["inner"] == Json::array({inner->width(), inner->height()}));
        }, 20s);
        if (record.is_null()) {
            ADD_FAILURE() << "the page never noted " << what;
            return Json::object();
        }
        return Json::parse(record["body"].get<std::string>());
    }
    // A click on a point of the page as it noted it, in the window.
    static void clickOn(XDesktop::Window window, const Json& point) {
        ASSERT_TRUE(point.is_array() && point.size() == 2) << point.dump();
        XDesktop::click(Desktop::innerArea(window).topLeft() + QPoint(point[0].get<int>(), point[1].get<int>()));
    }
    static bool becomes(XDesktop::Window window, const QRect& area) {
        return waitUntil([&] { return Desktop::innerArea(window) == area; }, 10s, 100ms);
    }
    static bool fullScreen(XDesktop::Window window) {
        return Desktop::states(window).contains(QStringLiteral("_NET_WM_STATE_FULLSCREEN"));
    }
    // The page's Present button, as a presenter clicks it: the promise
    // resolves, the page is full screen, and the window covers the screen.
    // The page's note once it is laid out there.
    Json present(XDesktop::Window window, const Json& ready, bool inWindow = false) {
        sim->clearRequests();
        clickOn(window, ready.value("present", Json()));
        waitForNote("resolved", inWindow);
        EXPECT_TRUE(waitForNote("entered", inWindow).value("fullscreen", false));
        EXPECT_TRUE(becomes(window, kScreen)) << "in full screen at " << Desktop::text(Desktop::innerArea(window));
        EXPECT_TRUE(fullScreen(window));
        return waitForNote("resized", inWindow, kScreen.size());
    }
};

TEST_F(Fullscreen, ThePageAndF11CoverTheScreenAndGiveTheWindowBackAsItWas) {
    Desktop desktop(kScreen.width(), kScreen.height());
    program->setEnvironment(QStringLiteral("DISPLAY"), desktop.name());
    program->start({kPage});
    const Json ready = waitForNote("ready");
    const auto window = XDesktop::waitForWindow(QStringLiteral("^Presentation$"), program->pid());
    ASSERT_TRUE(window) << "no main window titled by its page";
    // The launch window gives way to the main window, and it has faded in.
    ASSERT_TRUE(waitUntil([&] { return Desktop::innerArea(*window).size() == QSize(1380, 850); }, 20s, 100ms));
    runEventLoopFor(1s);
    const QRect normal = Desktop::innerArea(*window);

    for (const char* leaveBy : {"Escape", "F11", "exitFullscreen"}) {
        SCOPED_TRACE(leaveBy);
        const Json shown = present(*window, ready);
        EXPECT_TRUE(shown.value("fullscreen", false));
        sim->clearRequests();
        if (QString::fromUtf8(leaveBy) == u"exitFullscreen") clickOn(*window, shown.value("leave", Json()));
        else XDesktop::key(*window, {QString::fromUtf8(leaveBy)});
        EXPECT_FALSE(waitForNote("left").value("fullscreen", true));
        EXPECT_TRUE(becomes(*window, normal)) << "back at " << Desktop::text(Desktop::innerArea(*window));
        EXPECT_FALSE(fullScreen(*window));
    }

    // F11: the whole page, which itself stays out of full screen.
    SCOPED_TRACE("F11 alone");
    sim->clearRequests();
    XDesktop::key(*window, {QStringLiteral("F11")});
    ASSERT_TRUE(becomes(*window, kScreen));
    EXPECT_TRUE(fullScreen(*window));
    EXPECT_FALSE(waitForNote("resized", false, kScreen.size()).value("fullscreen", true));
    XDesktop::key(*window, {QStringLiteral("F11")});
    EXPECT_TRUE(becomes(*window, normal)) << "back at " << Desktop::text(Desktop::innerArea(*window));

    // Maximised stays maximised.
    SCOPED_TRACE("maximised");
    Desktop::maximize(*window, true);
    QRect maximized;
    ASSERT_TRUE(waitUntil([&] {
        maximized = Desktop::innerArea(*window);
        return Desktop::isMaximized(*window) && maximized.width() > normal.width();
    }, 10s, 100ms));
    runEventLoopFor(500ms);
    maximized = Desktop::innerArea(*window);
    present(*window, ready);
    sim->clearRequests();
    XDesktop::key(*window, {QStringLiteral("F11")});
    waitForNote("left");
    EXPECT_TRUE(becomes(*window, maximized)) << "back at " << Desktop::text(Desktop::innerArea(*window));
    EXPECT_TRUE(Desktop::isMaximized(*window));

    // A pop-up of the page: the same, within its own frame.
    SCOPED_TRACE("pop-up");
    sim->clearRequests();
    clickOn(*window, ready.value("window", Json()));
    const Json popupReady = waitForNote("ready", true);
    const auto popup = XDesktop::waitForWindow(QStringLiteral("^Presentation in a window$"), program->pid());
    ASSERT_TRUE(popup);
    runEventLoopFor(500ms);
    const QRect popupArea = Desktop::innerArea(*popup);
    present(*popup, popupReady, true);
    sim->clearRequests();
    XDesktop::key(*popup, {QStringLiteral("Escape")});
    waitForNote("left", true);
    EXPECT_TRUE(becomes(*popup, popupArea)) << "the pop-up is back at " << Desktop::text(Desktop::innerArea(*popup));
    XDesktop::askToClose(*popup);
    ASSERT_TRUE(XDesktop::waitUntilClosed(*popup, program->pid()));

    // Ended in full screen, the program keeps the window's own place.
    SCOPED_TRACE("ended in full screen");
    present(*window, ready);
    program->stop();
    const QString kept = ini();
    EXPECT_TRUE(kept.contains(QStringLiteral("\nWindowGeometry = %1,%2,1380,850\n").arg(normal.x()).arg(normal.y())))
        << "the place beneath, " << Desktop::text(normal) << ", in " << kept.toStdString();
    EXPECT_TRUE(kept.contains(QStringLiteral("\nWindowMaximized = true\n"))) << kept.toStdString();
}
}  // namespace
