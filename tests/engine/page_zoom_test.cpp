// Page zoom in the real engine, driven by real X key and wheel events: the
// keys and Ctrl with the wheel zoom what the page leaves unhandled, in a
// browser's steps; a page that handles them keeps them; the level is kept in
// config.ini, comes back after a reload and at the next start, and pop-ups
// stay at 100 %.
#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

#include "base/clock.h"
#include "engine/page_zoom.h"
#include "engine/web_engine_page.h"
#include "engine/web_engine_view.h"
#include "engine/web_popup_window.h"
#include "support/config_fixture.h"
#include "support/engine_harness.h"
#include "support/https_suite.h"
#include "support/x_desktop.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {
const char* kPlainPage = R"(<!doctype html><html><head><title>plain</title></head>
<body><input id="field" autofocus><p>Lumora</p></body></html>)";

// A canvas that zooms on its own: it takes Ctrl with =, - and 0 and Ctrl
// with the wheel, and leaves Ctrl++ (Shift) and, once told, the wheel alone.
const char* kOwnZoomPage = R"(<!doctype html><html><head><title>own zoom</title><script>
window.ownZoom = 0;
window.keysSeen = 0;
window.keepWheel = true;
addEventListener('keydown', function (e) {
  keysSeen++;
  if (e.ctrlKey && (e.key === '=' || e.key === '-' || e.key === '0')) { e.preventDefault(); ownZoom++; }
});
addEventListener('wheel', function (e) {
  if (e.ctrlKey && keepWheel) { e.preventDefault(); ownZoom++; }
}, {passive: false});
</script></head><body style="height: 3000px"><canvas width="300" height="200"></canvas></body></html>)";

QList<WebPopupWindow*> popupWindows() {
    QList<WebPopupWindow*> popups;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* popup = dynamic_cast<WebPopupWindow*>(widget)) popups << popup;
    return popups;
}

void xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(process.waitForFinished(10000) && process.exitCode() == 0)
        << "xdotool " << arguments.join(u' ').toStdString() << ": " << process.readAllStandardError().toStdString();
}

class PageZoomTest : public HttpsSuiteOf<ConfigFixture> {
protected:
    static void SetUpTestSuite() {
        startServer([](httplib::Server& routes) {
            routes.Get("/plain", [](const httplib::Request&, httplib::Response& res) {
                res.set_content(kPlainPage, "text/html");
            });
            routes.Get("/own-zoom", [](const httplib::Request&, httplib::Response& res) {
                res.set_content(kOwnZoomPage, "text/html");
            });
        });
    }

    void TearDown() override {
        for (WebPopupWindow* popup : popupWindows()) popup->close();
        waitUntil([] { return popupWindows().isEmpty(); }, 2s);
        view.reset();
        ConfigFixture::TearDown();
    }

    // The main view at `path` inside a window, as the home page holds it,
    // focused for the keyboard; false when the page did not load.
    bool open(const char* path) {
        init();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = std::make_unique<MainView>(host, QStringLiteral("https://app.lumora.test") + QString::fromUtf8(path));
        if (!view->loaded()) return false;
        layout->addWidget(view->widget());
        window->resize(1000, 700);
        return MainView::focusPage(window.get(), view->widget());
    }

    // The level the page is drawn at, as the page sees it.
    double pageZoom() {
        const auto width = view->eval(QStringLiteral("window.innerWidth"));
        return width ? view->widget()->width() / width->get<double>() : 0;
    }
    int percent() const { return view->widget()->zoom()->percent(); }
    bool waitForPercent(int expected) {
        return waitUntil([&] { return percent() == expected; }, 5s);
    }

    void key(const QString& keys) { xdotool({QStringLiteral("key"), keys}); }
    // How many zoom keys and wheel turns the own-zoom page took itself.
    int ownZoom() {
        const auto count = view->eval(QStringLiteral("ownZoom"));
        return count && count->is_number_integer() ? count->get<int>() : -1;
    }
    // One notch of the wheel with Ctrl held, over the middle of the page.
    void ctrlWheel(bool up) {
        const QPoint middle = view->widget()->mapToGlobal(view->widget()->rect().center());
        xdotool({QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()),
                 QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("click"),
                 up ? QStringLiteral("4") : QStringLiteral("5"), QStringLiteral("keyup"), QStringLiteral("ctrl")});
    }

    HostRecorder host;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<MainView> view;  // goes before its window
};

TEST_F(PageZoomTest, KeysAndTheWheelThePageLeavesZoomInABrowsersSteps) {
    ScopedManualClock clock;
    ASSERT_TRUE(open("/plain"));
    EXPECT_EQ(percent(), 100);
    EXPECT_NEAR(pageZoom(), 1.0, 0.01);
    QLabel* bubble = view->widget()->zoom()->bubble();
    EXPECT_FALSE(bubble->isVisible());

    const struct {
        const char* input;  // an xdotool key, or "wheel up" / "wheel down"
        int percent;
    } steps[] = {
        {"ctrl+equal", 110}, {"ctrl+plus", 125}, {"ctrl+minus", 110}, {"ctrl+minus", 100}, {"ctrl+minus", 90},
        {"ctrl+0", 100},     {"wheel up", 110},  {"wheel up", 125},   {"wheel down", 110}, {"ctrl+KP_Add", 125},
        {"ctrl+KP_Subtract", 110}, {"ctrl+minus", 100}, {"ctrl+minus", 90}, {"ctrl+minus", 80}, {"ctrl+minus", 75},
        {"ctrl+minus", 67}, {"ctrl+minus", 50}, {"ctrl+minus", 33}, {"ctrl+minus", 25}, {"ctrl+minus", 25},
    };
    for (const auto& step : steps) {
        const QString input = QString::fromUtf8(step.input);
        if (input.startsWith(u"wheel")) ctrlWheel(input.endsWith(u"up"));
        else key(input);
        ASSERT_TRUE(waitForPercent(step.percent)) << step.input << " gave " << percent();
        EXPECT_TRUE(waitUntil([&] { return qAbs(pageZoom() - step.percent / 100.0) < 0.02; }, 5s))
            << step.input << ": the page is drawn at " << pageZoom();
        EXPECT_TRUE(bubble->isVisible());
        EXPECT_EQ(bubble->text(), QStringLiteral("%1%").arg(step.percent));
    }
    EXPECT_TRUE(readIni().contains("\nZoom = 25\n")) << readIni().toStdString();

    clock.advance(1499ms);
    EXPECT_TRUE(bubble->isVisible());
    clock.advance(1ms);
    EXPECT_FALSE(bubble->isVisible()) << "the bubble shows the level for a moment";

    // Typing still reaches the page's field: only the zoom keys are taken.
    key(QStringLiteral("ctrl+0"));
    ASSERT_TRUE(waitForPercent(100));
    xdotool({QStringLiteral("type"), QStringLiteral("hi=-0")});
    EXPECT_TRUE(waitUntil([&] { return view->eval(QStringLiteral("field.value")) == json("hi=-0"); }));
    EXPECT_EQ(percent(), 100);
}

TEST_F(PageZoomTest, APageThatHandlesTheKeysAndTheWheelKeepsThem) {
    ASSERT_TRUE(open("/own-zoom"));
    // A hand on the map first, as before zooming it.
    XDesktop::click(view->widget()->mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(waitUntil([&] { return view->eval(QStringLiteral("document.hasFocus()")) == json(true); }));
    // Keys sent while the page is still taking the focus come back to the
    // host unhandled (under load, now and then): a harmless key is sent until
    // the page has seen one, so each zoom key below is the page's to take.
    bool pageHasKeys = false;
    for (int attempt = 0; attempt < 5 && !pageHasKeys; ++attempt) {
        key(QStringLiteral("shift"));
        pageHasKeys = waitUntil([&] { return view->eval(QStringLiteral("keysSeen > 0")) == json(true); }, 2s);
    }
    ASSERT_TRUE(pageHasKeys) << "the page never took a key";
    for (const char* input : {"ctrl+equal", "ctrl+minus", "ctrl+0", "ctrl+equal"}) {
        const int before = ownZoom();
        key(QString::fromUtf8(input));
        ASSERT_TRUE(waitUntil([&] { return ownZoom() == before + 1; }, 5s)) << "the page never took " << input;
        EXPECT_EQ(percent(), 100) << input;
    }
    const int taken = ownZoom();
    // Ctrl++ the page leaves alone; it comes after the others, so had they
    // reached the host, the level would not be one step above 100 %.
    key(QStringLiteral("ctrl+plus"));
    ASSERT_TRUE(waitForPercent(110));
    EXPECT_NEAR(pageZoom(), 1.1, 0.02);
    key(QStringLiteral("ctrl+0"));  // the page's: the host stays at 110 %
    ASSERT_TRUE(waitUntil([&] { return ownZoom() == taken + 1; }));

    ctrlWheel(true);
    ctrlWheel(true);
    ASSERT_TRUE(waitUntil([&] { return ownZoom() == taken + 3; }));
    view->eval(QStringLiteral("keepWheel = false"));
    ctrlWheel(true);
    ASSERT_TRUE(waitForPercent(125)) << "one step above 110 %, so the page's own wheel turns zoomed nothing";
    EXPECT_EQ(ownZoom(), taken + 3);
    EXPECT_NEAR(pageZoom(), 1.25, 0.02);
}

TEST_F(PageZoomTest, TheKeptLevelComesBackAtStartAndAfterAReloadWhilePopupsStayAt100) {
    writeIni("[Main]\nZoom = 150\n");
    ASSERT_TRUE(open("/plain"));
    EXPECT_EQ(percent(), 150);
    EXPECT_TRUE(waitUntil([&] { return qAbs(pageZoom() - 1.5) < 0.02; })) << pageZoom();

    ASSERT_TRUE(view->load(QStringLiteral("https://app.lumora.test/plain?again")));
    EXPECT_TRUE(waitUntil([&] { return qAbs(pageZoom() - 1.5) < 0.02; })) << "after a reload: " << pageZoom();
    EXPECT_FALSE(view->widget()->zoom()->bubble()->isVisible()) << "nobody asked to see the level";

    view->eval(QStringLiteral("window.open('https://app.lumora.test/plain', '_blank')"));
    ASSERT_TRUE(waitUntil([] { return popupWindows().size() == 1; }));
    WebPopupWindow* popup = popupWindows()[0];
    auto* popupView = popup->findChild<WebEngineView*>();
    ASSERT_TRUE(popupView);
    EXPECT_EQ(popupView->zoom(), nullptr) << "pop-ups have no zoom keys";
    ASSERT_TRUE(waitUntil([&] { return popup->title() == u"plain"; }));
    const auto popupWidth = QCoro::waitFor(popupView->webPage()->evaluateJavascript(QStringLiteral("window.innerWidth")));
    ASSERT_TRUE(popupWidth);
    EXPECT_NEAR(popupView->width() / popupWidth->template get<double>(), 1.0, 0.02) << "the pop-up is drawn at 100 %";
    EXPECT_NEAR(pageZoom(), 1.5, 0.02) << "the main view keeps its level";
}

}  // namespace
