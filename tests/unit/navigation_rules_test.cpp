// One view's navigation rules: what goes through unasked, the opener's own
// navigation after a window request, what the main view shows and what goes
// to the default browser instead, where a window opens, and which navigation
// may end an outside sign-in. The home page's address policy is walked
// through its controller (home_page_controller_test).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "base/clock.h"
#include "web_shell/navigation_rules.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {
const QUrl kWindowAddress(QStringLiteral("https://accounts.google.test/o/oauth2/auth"));

NavigationAction mainFrame(const QUrl& url) { return {url, true}; }

// Asks nobody: the home page's policy takes no decision.
const NavigationRules::HomeDecision noHomeDecision;

TEST(NavigationRules, ASubFrameAndTheHostsOwnLoadAreNotPutToTheHomePage) {
    NavigationRules rules;
    int asked = 0;
    const NavigationRules::HomeDecision askHome = [&](const NavigationAction&) -> std::optional<NavigationActionPolicy> {
        ++asked;
        return NavigationActionPolicy::cancel;
    };
    rules.hostWillLoad(kWindowAddress);
    EXPECT_EQ(rules.decide({kWindowAddress, false}, askHome), NavigationActionPolicy::allow);
    // The pop-up's first main-frame load is still the host's own, once.
    EXPECT_EQ(rules.decide(mainFrame(kWindowAddress), askHome), NavigationActionPolicy::allow);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(rules.decide(mainFrame(kWindowAddress), askHome), NavigationActionPolicy::cancel);
    EXPECT_EQ(asked, 1);
}

TEST(NavigationRules, TheOpenersNavigationRightAfterItsWindowRequestIsCancelledOnce) {
    ScopedManualClock clock;
    NavigationRules rules(WebViewRole::mainView);  // the opener
    rules.windowOpened(kWindowAddress);
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(rules.decide(mainFrame(kWindowAddress), noHomeDecision), NavigationActionPolicy::cancel);
    EXPECT_FALSE(rules.skipNextNavigation());
    EXPECT_EQ(rules.decide(mainFrame(kWindowAddress), noHomeDecision), NavigationActionPolicy::allow);
}

// A person who opened a window and later clicks a link to the same address
// in the main view goes there.
TEST(NavigationRules, APersonsLaterClickToTheWindowsAddressGoesThrough) {
    ScopedManualClock clock;
    NavigationRules rules(WebViewRole::mainView);  // the opener
    rules.windowOpened(kWindowAddress);
    clock.advance(std::chrono::seconds(3));
    EXPECT_TRUE(rules.skipNextNavigation());
    EXPECT_EQ(rules.decide(mainFrame(kWindowAddress), noHomeDecision), NavigationActionPolicy::allow);
    EXPECT_FALSE(rules.skipNextNavigation());
}

TEST(NavigationRules, TheProgramsOwnLoadEndsTheSkip) {
    ScopedManualClock clock;
    NavigationRules rules(WebViewRole::mainView);  // the opener
    rules.windowOpened(kWindowAddress);
    rules.programWillLoad();
    EXPECT_EQ(rules.decide(mainFrame(kWindowAddress), noHomeDecision), NavigationActionPolicy::allow);
}

TEST(NavigationRules, ADownloadsResponseGoesThrough) {
    for (const char* url : {"blob:https://app.lumora.test/6f1c", "https://app.lumora.test/file.csv", "data:,x"})
        EXPECT_EQ(NavigationRules::responsePolicy({QUrl(QString::fromUtf8(url)), {}, {}}),
                  NavigationActionPolicy::allow)
            << url;
}

// ---- what the main view shows ----

enum class Goes { shown, toBrowser, refused };

struct ShowCase {
    const char* name;
    const char* url;
    Goes mainView;
};

class MainViewShows : public testing::TestWithParam<ShowCase> {};

TEST_P(MainViewShows, AndHandsTheRestToTheBrowserOnce) {
    const QUrl url(QString::fromUtf8(GetParam().url));
    std::vector<QUrl> opened;
    const NavigationRules::OpenInBrowser browser = [&](const QUrl& address) { opened.push_back(address); };
    NavigationRules main(WebViewRole::mainView);
    const auto policy = main.decide(mainFrame(url), noHomeDecision, browser);
    EXPECT_EQ(policy == NavigationActionPolicy::allow, GetParam().mainView == Goes::shown);
    if (GetParam().mainView == Goes::toBrowser)
        EXPECT_THAT(opened, ElementsAre(url));
    else
        EXPECT_THAT(opened, IsEmpty());
    // A frame inside a service page goes where it points.
    EXPECT_EQ(main.decide({url, false}, noHomeDecision, browser), NavigationActionPolicy::allow);
    EXPECT_EQ(opened.size(), GetParam().mainView == Goes::toBrowser ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, MainViewShows,
    testing::Values(
        ShowCase{"servicePage", "https://app.lumora.test/app/recents", Goes::shown},
        ShowCase{"otherServiceHost", "https://devcn.lumora.test/app/docs/abc", Goes::shown},
        ShowCase{"serviceHostInCapitals", "https://APP.Lumora.test/app/recents", Goes::shown},
        ShowCase{"providerEndpoint", "https://accounts.google.test/o/oauth2/auth?client_id=x", Goes::shown},
        ShowCase{"providerEndpointHostElsewhere", "https://appleid.apple.test/account", Goes::shown},
        ShowCase{"serviceBlob", "blob:https://app.lumora.test/6f1c", Goes::shown},
        ShowCase{"dataImage", "data:image/png;base64,iVBORw0KGgo=", Goes::shown},
        ShowCase{"outsidePage", "https://www.outside.test/article?id=1", Goes::toBrowser},
        ShowCase{"outsidePlainHttp", "http://outside.test/", Goes::toBrowser},
        ShowCase{"serviceHostOverHttp", "http://app.lumora.test/app/recents", Goes::toBrowser},
        ShowCase{"serviceHostOtherPort", "https://app.lumora.test:8443/app/recents", Goes::toBrowser},
        ShowCase{"nameThatContainsTheService", "https://app.lumora.test.outside.test/", Goes::toBrowser},
        ShowCase{"nameThatContainsAProvider", "https://accounts.google.test.outside.test/o/oauth2/auth",
                 Goes::toBrowser},
        ShowCase{"outsideDownloadPage", "https://www.outside.test/en/download", Goes::toBrowser},
        ShowCase{"mail", "mailto:team@outside.test", Goes::toBrowser},
        ShowCase{"outsideBlob", "blob:https://www.outside.test/6f1c", Goes::refused},
        ShowCase{"dataPage", "data:text/html,<p>hi</p>", Goes::refused},
        ShowCase{"file", "file:///etc/passwd", Goes::refused},
        ShowCase{"script", "javascript:alert(1)", Goes::refused},
        ShowCase{"blank", "about:blank", Goes::refused},
        ShowCase{"ftp", "ftp://outside.test/file", Goes::refused},
        ShowCase{"ownScheme", "lumora://app/docs/w3lc0me", Goes::refused},
        ShowCase{"httpWithoutHost", "https:", Goes::refused}),
    [](const auto& info) { return std::string(info.param.name); });

// A pop-up shows the service's pages and the site the host opened it for;
// anywhere else it goes the main view's way: to the browser, or nowhere.
struct PopupCase {
    const char* name;
    const char* openedFor;
    const char* url;
    Goes goes;
};

class PopupShows : public testing::TestWithParam<PopupCase> {};

TEST_P(PopupShows, TheServiceAndTheSiteItWasOpenedFor) {
    const QUrl url(QString::fromUtf8(GetParam().url));
    std::vector<QUrl> opened;
    NavigationRules popup(WebViewRole::popup);
    popup.hostWillLoad(QUrl(QString::fromUtf8(GetParam().openedFor)));
    popup.decide(mainFrame(QUrl(QString::fromUtf8(GetParam().openedFor))), noHomeDecision);
    const auto policy = popup.decide(mainFrame(url), noHomeDecision, [&](const QUrl& address) { opened.push_back(address); });
    EXPECT_EQ(policy == NavigationActionPolicy::allow, GetParam().goes == Goes::shown);
    if (GetParam().goes == Goes::toBrowser)
        EXPECT_THAT(opened, ElementsAre(url));
    else
        EXPECT_THAT(opened, IsEmpty());
}

const char* const kGoogleEndpoint = "https://accounts.google.test/o/oauth2/auth?client_id=x";

INSTANTIATE_TEST_SUITE_P(
    Addresses, PopupShows,
    testing::Values(
        PopupCase{"providersOwnPages", kGoogleEndpoint, "https://accounts.google.test/sim/approve?account=1", Goes::shown},
        PopupCase{"backToTheService", kGoogleEndpoint, "https://app.lumora.test/app/login/callback?state=s&action=login",
                  Goes::shown},
        PopupCase{"anotherProvider", kGoogleEndpoint, "https://www.facebook.test/dialog/oauth", Goes::toBrowser},
        PopupCase{"outsideFromAProvider", kGoogleEndpoint, "https://www.outside.test/offer", Goes::toBrowser},
        PopupCase{"providerOverHttp", kGoogleEndpoint, "http://accounts.google.test/o/oauth2/auth", Goes::toBrowser},
        PopupCase{"providerOtherPort", kGoogleEndpoint, "https://accounts.google.test:8443/", Goes::toBrowser},
        PopupCase{"outsideFromTheService", "https://app.lumora.test/en/download", "https://www.outside.test/",
                  Goes::toBrowser},
        PopupCase{"serviceBlob", "https://app.lumora.test/en/download", "blob:https://app.lumora.test/6f1c", Goes::shown},
        PopupCase{"communitysOwnPages", "https://www.discord.test/invite/lumora", "https://www.discord.test/channels/1",
                  Goes::shown},
        PopupCase{"communityToAnotherOfItsHosts", "https://www.discord.test/invite/lumora", "https://cdn.discord.test/",
                  Goes::shown},
        PopupCase{"communityFromAProvider", kGoogleEndpoint, "https://www.discord.test/", Goes::toBrowser},
        PopupCase{"script", kGoogleEndpoint, "javascript:alert(1)", Goes::refused},
        PopupCase{"file", kGoogleEndpoint, "file:///etc/passwd", Goes::refused}),
    [](const auto& info) { return std::string(info.param.name); });

// The opener's own navigation after a window request for an outside address
// (which went to the browser) is not handed over a second time.
TEST(NavigationRules, TheEchoOfAWindowRequestIsNotHandedToTheBrowserAgain) {
    ScopedManualClock clock;
    const QUrl outside(QStringLiteral("https://www.outside.test/article"));
    std::vector<QUrl> opened;
    NavigationRules main(WebViewRole::mainView);
    main.windowOpened(outside);
    EXPECT_EQ(main.decide(mainFrame(outside), noHomeDecision, [&](const QUrl& url) { opened.push_back(url); }),
              NavigationActionPolicy::cancel);
    EXPECT_THAT(opened, IsEmpty());
}

// ---- where a window the page asks for opens ----

struct WindowCase {
    const char* name;
    const char* url;
    NavigationRules::WindowTarget target;
};

class WindowTargets : public testing::TestWithParam<WindowCase> {};

TEST_P(WindowTargets, Open) {
    EXPECT_EQ(NavigationRules::windowTarget(QUrl(QString::fromUtf8(GetParam().url))), GetParam().target);
}

using Target = NavigationRules::WindowTarget;
INSTANTIATE_TEST_SUITE_P(
    Addresses, WindowTargets,
    testing::Values(
        WindowCase{"servicePage", "https://app.lumora.test/app/docs/abc", Target::popup},
        WindowCase{"serviceDownloadPage", "https://app.lumora.test/en/download", Target::popup},
        WindowCase{"serviceBlob", "blob:https://app.lumora.test/6f1c", Target::popup},
        WindowCase{"googleEndpoint", "https://accounts.google.test/o/oauth2/auth?client_id=x", Target::popup},
        WindowCase{"dingtalkEndpoint", "https://login.dingtalk.test/connect/qrconnect?appid=x", Target::popup},
        WindowCase{"community", "https://www.discord.test/invite/lumora", Target::popup},
        WindowCase{"providerHostOtherPage", "https://accounts.google.test/settings", Target::browser},
        WindowCase{"endpointInAnOutsideQuery",
                   "https://www.outside.test/?next=https://accounts.google.test/o/oauth2/auth", Target::browser},
        WindowCase{"outsidePage", "https://www.outside.test/article", Target::browser},
        WindowCase{"outsideRoot", "https://www.outside.test/", Target::browser},
        WindowCase{"mail", "mailto:team@outside.test", Target::browser},
        WindowCase{"file", "file:///etc/passwd", Target::refused},
        WindowCase{"script", "javascript:alert(1)", Target::refused},
        WindowCase{"data", "data:text/html,hi", Target::refused},
        WindowCase{"ownScheme", "lumora://app/docs/w3lc0me", Target::refused}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- which navigation may end an outside sign-in ----

struct Step {
    const char* url;
    bool isRedirect;
    const char* from;  // the address the view showed
};

struct SignInCase {
    const char* name;
    WebViewRole role;
    const char* openedFor;  // a pop-up's first address, loaded by the host
    std::vector<Step> steps;
    bool lastMayEndSignIn;
};

class SignInEnds : public testing::TestWithParam<SignInCase> {};

TEST_P(SignInEnds, OnlyFromAProvidersPage) {
    NavigationRules rules(GetParam().role);
    if (*GetParam().openedFor) rules.hostWillLoad(QUrl(QString::fromUtf8(GetParam().openedFor)));
    std::vector<bool> mayEnd;
    const NavigationRules::HomeDecision askHome = [&](const NavigationAction& judged) {
        mayEnd.push_back(judged.mayEndSignIn);
        return std::optional<NavigationActionPolicy>();
    };
    if (*GetParam().openedFor) rules.decide(mainFrame(QUrl(QString::fromUtf8(GetParam().openedFor))), askHome);
    for (const Step& step : GetParam().steps) {
        NavigationAction action{QUrl(QString::fromUtf8(step.url)), true, step.isRedirect, QUrl(QString::fromUtf8(step.from))};
        rules.decide(action, askHome);
    }
    ASSERT_EQ(mayEnd.size(), GetParam().steps.size());  // the host's own first load is not asked
    EXPECT_EQ(mayEnd.back(), GetParam().lastMayEndSignIn);
}

const char* const kService = "https://app.lumora.test/app/recents";
const char* const kCallback = "https://app.lumora.test/app/login/callback?state=s1&action=login";
const char* const kEndpoint = "https://accounts.google.test/o/oauth2/auth?client_id=x";
const char* const kApprove = "https://accounts.google.test/sim/approve?account=1001";
const char* const kOutside = "https://www.outside.test/login";

INSTANTIATE_TEST_SUITE_P(
    Navigations, SignInEnds,
    testing::Values(
        SignInCase{"mainViewFromTheProvidersPage", WebViewRole::mainView, "",
                   {{kEndpoint, false, kService}, {kCallback, false, kEndpoint}}, true},
        SignInCase{"mainViewProvidersImmediateRedirect", WebViewRole::mainView, "",
                   {{kEndpoint, false, kService}, {kCallback, true, kService}}, true},
        SignInCase{"mainViewThroughTheServicesOwnCallback", WebViewRole::mainView, "",
                   {{kApprove, false, kEndpoint}, {"https://app.lumora.test/cb?code=1", true, kEndpoint},
                    {kCallback, true, kEndpoint}},
                   true},
        SignInCase{"mainViewServicePageSendsItsOwnState", WebViewRole::mainView, "",
                   {{kService, false, kService}, {kCallback, false, kService}}, false},
        SignInCase{"mainViewServiceRedirectsToAState", WebViewRole::mainView, "",
                   {{"https://app.lumora.test/go", false, kService}, {kCallback, true, kService}}, false},
        SignInCase{"providerPopupRedirectsThroughAnOutsideSite", WebViewRole::popup, kEndpoint,
                   {{kApprove, false, kEndpoint}, {kOutside, true, kEndpoint}, {kCallback, true, kEndpoint}}, false},
        SignInCase{"mainViewStateOnAnOutsideHost", WebViewRole::mainView, "",
                   {{"https://www.outside.test/cb?state=s1&action=login", false, kEndpoint}}, false},
        SignInCase{"mainViewBackOnTheServiceAfterTheProvider", WebViewRole::mainView, "",
                   {{kEndpoint, false, kService}, {kService, false, kEndpoint}, {kCallback, false, kService}}, false},
        SignInCase{"providerPopupImmediateRedirect", WebViewRole::popup, kEndpoint, {{kCallback, true, ""}}, true},
        SignInCase{"providerPopupAfterTheUsersChoice", WebViewRole::popup, kEndpoint,
                   {{kApprove, false, kEndpoint}, {kCallback, true, kEndpoint}}, true},
        SignInCase{"providerPopupLinkFromTheProvidersPage", WebViewRole::popup, kEndpoint,
                   {{kCallback, false, kEndpoint}}, true},
        SignInCase{"providerPopupAnOutsidePageSendsItsState", WebViewRole::popup, kEndpoint,
                   {{kOutside, false, kEndpoint}, {kCallback, false, kOutside}}, false},
        SignInCase{"providerPopupAnOutsidePageRedirectsToItsState", WebViewRole::popup, kEndpoint,
                   {{kOutside, false, kEndpoint}, {kCallback, true, kEndpoint}}, false},
        SignInCase{"servicePopupThatVisitsAProvider", WebViewRole::popup, "https://app.lumora.test/page",
                   {{kEndpoint, false, "https://app.lumora.test/page"}, {kCallback, true, kEndpoint}}, false},
        SignInCase{"popupForAnEndpointInAnOutsideQuery", WebViewRole::popup,
                   "https://www.outside.test/?u=https://accounts.google.test/o/oauth2/auth",
                   {{kCallback, false, "https://www.outside.test/"}}, false},
        SignInCase{"popupOpenedByNobodyForAProvider", WebViewRole::popup, "", {{kCallback, false, kEndpoint}},
                   false}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
