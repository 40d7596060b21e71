// The web shell in the real engine: downloads leaving the page, sign-in
// pop-up windows, refused certificates and load errors.
#include <QApplication>
#include <QLabel>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "home/controller.h"
#include "engine/web_engine_view.h"
#include "engine/web_popup_window.h"
#include "support/engine_harness.h"
#include "support/https_suite.h"
#include "support/x_desktop.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using testing::ElementsAre;

namespace {
const std::string kPage = std::string("<!doctype html><html><head><title>Lumora shell</title><script>\n") +
                          EngineHarness::kSaveFunction + R"(</script></head><body><p>Lumora</p></body></html>)";

// A link to /next in the top left corner of the page, a hand's click away.
const char* kLinks = R"(<!doctype html><html><head><title>Lumora links</title><style>
body { margin: 0; }
a { position: absolute; left: 0; top: 0; width: 300px; height: 120px; display: block; background: #eee; }
</style></head><body><a id="next" href="/next">next</a></body></html>)";

const char* kSignIn = R"(<!doctype html><html><head><title>Provider sign-in</title></head><body>
<script>setTimeout(function () {
  location.href = 'https://app.lumora.test/done?state=xyz&action=login';
}, %1);</script></body></html>)";

QList<WebPopupWindow*> popupWindows() {
    QList<WebPopupWindow*> popups;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* popup = dynamic_cast<WebPopupWindow*>(widget)) popups << popup;
    return popups;
}

class WebShellTest : public HttpsSuite {
protected:
    static void SetUpTestSuite() { startServer(addRoutes); }
    static void addRoutes(httplib::Server& routes) {
        routes.Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kPage, "text/html");
        });
        routes.Get("/o/oauth2/auth", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(QString::fromUtf8(kSignIn).arg(req.get_param_value("redirectAfter").c_str()).toStdString(),
                            "text/html");
        });
        routes.Get("/done", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<title>done</title>", "text/html");
        });
        routes.Get("/links", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kLinks, "text/html");
        });
        // Pages that the home page's policy sends to a window of their own.
        for (const char* path : {"/next", "/en/download", "/", "/invite/lumora"}) {
            routes.Get(path, [path](const httplib::Request&, httplib::Response& res) {
                res.set_content(std::string("<title>page ") + path + "</title>", "text/html");
            });
        }
    }

    void TearDown() override {
        for (WebPopupWindow* popup : popupWindows()) popup->close();
        waitUntil([] { return popupWindows().isEmpty(); }, 2s);
    }

    // The view with the page loaded, or null (the failure is reported).
    std::unique_ptr<MainView> openPage() {
        auto view = std::make_unique<MainView>(host, QStringLiteral("https://app.lumora.test/page"));
        if (view->loaded() && view->eval(QStringLiteral("document.title")) == json("Lumora shell")) return view;
        ADD_FAILURE() << "the page did not load";
        return nullptr;
    }

    HostRecorder host;
};

// The engine draws no status bar: the view shows a hovered link's address itself.
TEST_F(WebShellTest, AHoveredLinkShowsItsAddressInTheCorner) {
    MainView view(host, QStringLiteral("https://app.lumora.test/links"));
    ASSERT_TRUE(view.loaded());
    QLabel* bubble = view.widget()->statusBubble();
    ASSERT_TRUE(bubble);
    EXPECT_FALSE(bubble->isVisible());
    // The pointer comes in from outside the window, as a hand's does, not
    // from where an earlier window left it.
    view.widget()->window()->raise();
    view.widget()->activateWindow();
    XDesktop::moveMouse(view.widget()->mapToGlobal(QPoint(view.widget()->width() + 50, view.widget()->height() + 50)));

    // The pointer goes from beside the link onto it, a few steps at a time
    // until the page notices, as a hand on the mouse does.
    const auto moveTo = [&](QPoint point) {
        return waitUntil([&] {
            XDesktop::moveMouse(view.widget()->mapToGlobal(point + QPoint(0, 2)));
            XDesktop::moveMouse(view.widget()->mapToGlobal(point));
            return waitUntil([&] { return bubble->isVisible() == (point.y() < 120); }, 500ms);
        });
    };
    ASSERT_TRUE(moveTo(QPoint(150, 60)));
    EXPECT_EQ(bubble->text(), QStringLiteral("https://app.lumora.test/next"));
    EXPECT_EQ(bubble->geometry().left(), 0);
    EXPECT_EQ(bubble->geometry().bottom(), view.widget()->height() - 1);

    EXPECT_TRUE(moveTo(QPoint(600, 400)));
}

TEST_F(WebShellTest, DataImageDownloadIsDecodedByTheHost) {
    auto view = openPage();
    ASSERT_TRUE(view);
    view->eval(QStringLiteral("save('data:image/png;base64,iVBORw0KGgoAAAANSUhEUg==', 'logo.png')"));
    ASSERT_TRUE(waitUntil([&] { return !host.downloads.empty(); }));
    EXPECT_EQ(host.downloads[0].bytes, QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUg=="));
    EXPECT_EQ(host.downloads[0].extension, QStringLiteral("png"));
    EXPECT_EQ(host.downloads[0].filename, QStringLiteral("logo.png"));  // the name the page gave the link
}

TEST_F(WebShellTest, SignInEndpointOpensACentredPopupThatCanBeHidden) {
    std::vector<QString> popupNavigations;
    host.navigationPolicy = [&](WebView* popupView, const NavigationAction& action,
                                std::function<void()> hide) -> std::optional<NavigationActionPolicy> {
        if (!popupView) return std::nullopt;
        popupNavigations.push_back(action.url.toString());
        if (action.url.query().contains(QStringLiteral("action=login"))) {
            hide();
            return NavigationActionPolicy::cancel;
        }
        return std::nullopt;
    };
    auto view = openPage();
    ASSERT_TRUE(view);
    view->eval(QStringLiteral("window.open('https://accounts.google.test/o/oauth2/auth?redirectAfter=1500', '_blank')"));
    ASSERT_TRUE(waitUntil([] { return popupWindows().size() == 1; }));
    WebPopupWindow* popup = popupWindows()[0];
    EXPECT_EQ(popup->geometry(), QRect(710, 190, 500, 700));
    EXPECT_TRUE(popup->isVisible());
    // The engine (6.8) may report the page's title a moment after it answers with it.
    ASSERT_TRUE(waitUntil([&] { return popup->windowTitle() == u"Provider sign-in"; }));
    EXPECT_EQ(popup->title(), QStringLiteral("Provider sign-in"));
    EXPECT_TRUE(host.controller->skipNextNavigation());

    ASSERT_TRUE(waitUntil([&] { return !popup->isVisible(); }));
    // The window's first load is the host's own; the policy judges what follows.
    EXPECT_THAT(popupNavigations, ElementsAre(QStringLiteral("https://app.lumora.test/done?state=xyz&action=login")));
    // Cancelled: the provider's redirect never reached the server.
    for (const auto& request : server->requests()) EXPECT_NE(request.path, "/done");
    EXPECT_EQ(popupWindows().size(), 1);  // hidden, not closed
}

// The page asks for a window whose address the home page's policy itself
// would send to a window: the one window opens and shows it.
struct OwnWindowCase {
    const char* name;
    const char* url;
    const char* path;
    const char* opener;  // the page's way of asking: %1 is the address
};

class PopupFirstLoad : public WebShellTest, public testing::WithParamInterface<OwnWindowCase> {};

TEST_P(PopupFirstLoad, ShowsTheAddressInTheOneWindow) {
    HomePageController home(nullptr);
    host.navigationPolicy = [&](WebView* popupView, const NavigationAction& action, std::function<void()> hide) {
        return home.onWebViewShouldOverrideUrlLoading(popupView, action, std::move(hide));
    };
    auto view = openPage();
    ASSERT_TRUE(view);
    view->eval(QString::fromUtf8(GetParam().opener).arg(QString::fromUtf8(GetParam().url)));
    ASSERT_TRUE(waitUntil([] { return popupWindows().size() == 1; }));
    WebPopupWindow* popup = popupWindows()[0];
    const QString title = QStringLiteral("page ") + QString::fromUtf8(GetParam().path);
    ASSERT_TRUE(waitUntil([&] { return popup->title() == title; })) << popup->title().toStdString();
    EXPECT_EQ(popup->webView()->url(), QUrl(QString::fromUtf8(GetParam().url)));
    EXPECT_EQ(popupWindows().size(), 1);
    EXPECT_TRUE(popup->isVisible());
    // The opener stayed where it was.
    EXPECT_EQ(view->eval(QStringLiteral("location.pathname")), json("/page"));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, PopupFirstLoad,
    testing::Values(
        OwnWindowCase{"downloadPage", "https://app.lumora.test/en/download", "/en/download", "window.open('%1')"},
        OwnWindowCase{"siteRoot", "https://app.lumora.test/", "/", "window.open('%1', '_blank')"},
        OwnWindowCase{"communityLink", "https://www.discord.test/invite/lumora", "/invite/lumora", "window.open('%1')"},
        OwnWindowCase{"blankTargetLink", "https://app.lumora.test/en/download", "/en/download",
                      "(function () { var a = document.createElement('a'); a.href = '%1'; a.target = '_blank';"
                      " document.body.appendChild(a); a.click(); })()"}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame inside the page loads what it points to: the home page's policy,
// which would send /en/download to a window of its own, judges only the page.
TEST_F(WebShellTest, AFramesNavigationIsNotJudged) {
    HomePageController home(nullptr);
    std::vector<QUrl> judged;
    host.navigationPolicy = [&](WebView* popupView, const NavigationAction& action, std::function<void()> hide) {
        judged.push_back(action.url);
        return home.onWebViewShouldOverrideUrlLoading(popupView, action, std::move(hide));
    };
    auto view = openPage();
    ASSERT_TRUE(view);
    judged.clear();
    view->eval(QStringLiteral("(function () { var f = document.createElement('iframe');"
                              " f.src = 'https://app.lumora.test/en/download'; document.body.appendChild(f); })()"));
    ASSERT_TRUE(waitUntil([&] {
        return view->eval(QStringLiteral("document.querySelector('iframe').contentDocument.title")) ==
               json("page /en/download");
    }));
    EXPECT_TRUE(judged.empty());
    EXPECT_TRUE(popupWindows().isEmpty());
}

// A person's click after the page opened a window goes where it points.
TEST_F(WebShellTest, AClickAfterAWindowOpenIsNotCancelled) {
    MainView view(host, QStringLiteral("https://app.lumora.test/links"));
    ASSERT_TRUE(view.loaded());
    ASSERT_EQ(view.eval(QStringLiteral("document.title")), json("Lumora links"));
    view.eval(QStringLiteral("window.open('https://accounts.google.test/o/oauth2/auth?redirectAfter=600000')"));
    ASSERT_TRUE(waitUntil([] { return popupWindows().size() == 1; }));
    ASSERT_TRUE(host.controller->skipNextNavigation());

    view.widget()->activateWindow();
    XDesktop::click(view.widget()->mapToGlobal(QPoint(150, 60)));
    ASSERT_TRUE(waitUntil([&] { return view.eval(QStringLiteral("location.pathname")) == json("/next"); }));
    EXPECT_FALSE(host.controller->skipNextNavigation());
    bool reached = false;
    for (const auto& request : server->requests()) reached = reached || request.path == "/next";
    EXPECT_TRUE(reached);
}

TEST_F(WebShellTest, AnUntrustedCertificateIsRefused) {
    TestHttpsServer untrusted(false, 8443);
    untrusted.routes().Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kPage, "text/html");
    });
    untrusted.start();
    MainView view(host, QStringLiteral("https://app.lumora.test:8443/page"));
    EXPECT_TRUE(view.loaded());
    EXPECT_THAT(host.loadStops, ElementsAre(QStringLiteral("https://app.lumora.test:8443/page")));
    EXPECT_TRUE(untrusted.requests().empty());
    EXPECT_NE(view.eval(QStringLiteral("document.title")), json("Lumora shell"));
}

TEST_F(WebShellTest, AFailedHostLookupEndsTheLoad) {
    MainView view(host, QStringLiteral("https://nowhere.lumora.invalid/"));
    EXPECT_TRUE(view.loaded());
    EXPECT_THAT(host.loadStops, ElementsAre(QStringLiteral("https://nowhere.lumora.invalid/")));
}
}  // namespace
