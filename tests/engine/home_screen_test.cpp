// The home screen over the real engine: while a later load shows the reload
// spinner, the page under it still takes a person's clicks, and the spinner
// leaves the event loop to the load.
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

#include "base/clock.h"
#include "core/config.h"
#include "desktop/window_helper.h"
#include "home/controller.h"
#include "home/view.h"
#include "desktop/launch_screen.h"
#include "engine/web_engine_page.h"
#include "engine/web_engine_view.h"
#include "support/engine_harness.h"
#include "support/event_loop.h"
#include "support/fake_window_manager.h"
#include "support/fresh_window_helper.h"
#include "support/https_config_fixture.h"
#include "support/x_desktop.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {
// Every click of the page, with where it landed.
const char* kHome = R"(<!doctype html><html><head><title>Lumora home</title><style>
html, body { margin: 0; width: 100%; height: 100%; }
</style><script>
window.__clicks = [];
document.addEventListener('click', function (e) { window.__clicks.push([e.clientX, e.clientY]); });
</script></head><body></body></html>)";

class HomeScreenTest : public HttpsConfigFixture {
protected:
    void SetUp() override {
        HttpsConfigFixture::SetUp();
        if (IsSkipped()) return;
        server->routes().Get("/app/recents", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kHome, "text/html");
        });
        server->start();
        init();
        EngineHarness::initOnce();
    }

    std::optional<json> eval(WebEngineView* view, const QString& expression) {
        return QCoro::waitFor(view->webPage()->evaluateJavascript(expression));
    }

    FreshWindowHelper fresh;
    // Seconds-long waits (the overlay's time-out, the token read) stay put.
    ScopedManualClock clock;
    FakeWindowManager windowManager;
};

TEST_F(HomeScreenTest, ThePageTakesClicksWhileTheReloadSpinnerShows) {
    HomePageController controller;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* home = new HomePage(controller, &window);
    layout->addWidget(home);
    window.resize(WindowHelper::kMainSize);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return !controller.isLoading.value(); }, 20s));
    ASSERT_TRUE(WindowHelper::restored());
    auto* web = home->findChild<WebEngineView*>();
    ASSERT_TRUE(web);
    ASSERT_TRUE(waitUntil([&] { return eval(web, QStringLiteral("window.__clicks.length")) == json(0); }));

    // A later load, as a reload reports it: the spinner shows over the page.
    controller.onWebViewLoadStart(Config::appHomePageUrl());
    auto* spinner = home->findChild<SpinnerLayer*>();
    ASSERT_TRUE(spinner);
    ASSERT_TRUE(waitUntil([&] { return spinner->isVisible(); }));

    // The indicator itself keeps its click; beside it the page gets one.
    XDesktop::click(spinner->mapToGlobal(spinner->rect().center()));
    XDesktop::click(web->mapToGlobal(QPoint(150, 60)));
    ASSERT_TRUE(waitUntil([&] { return eval(web, QStringLiteral("window.__clicks.length")) >= json(1); }, 15s));
    EXPECT_EQ(eval(web, QStringLiteral("window.__clicks")), json::array({json::array({150, 60})}));
    EXPECT_TRUE(controller.isLoading.value());
    EXPECT_TRUE(spinner->isVisible());
}
// Counts the spinner's timer and paint events.
class FrameCounter : public QObject {
public:
    int timers = 0;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Timer) ++timers;
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Without a GPU a frame of a window that holds the web view can cost more than
// a frame's time; a spinner that asked for frames regardless kept the event
// loop busy and held up the reload it stood for.
TEST(LoadingSpinnerTest, AsksForTheNextFrameOnlyOnceTheLastWasPainted) {
    QWidget window;
    window.resize(200, 200);
    auto* spinner = new LoadingSpinner(&window);
    FrameCounter counter;
    spinner->installEventFilter(&counter);
    window.show();
    EXPECT_TRUE(waitUntil([&] { return counter.paints >= 3; })) << "it turns while it is painted";

    spinner->setUpdatesEnabled(false);  // frames asked for are no longer painted
    const int timers = counter.timers;
    runEventLoopFor(400ms);
    EXPECT_LE(counter.timers - timers, 1) << "it kept asking for frames that were never painted";
}
}  // namespace
