// Links in the main window: the first address of the main view when the
// program starts with a link, a link while it runs, and refused links, which
// change nothing but a message.
#include "home/link_opener.h"

#include <gtest/gtest.h>

#include "core/config.h"
#include "web_shell/webview_controller.h"
#include "web_shell/webview_helper.h"
#include "desktop/window_helper.h"
#include "home/controller.h"
#include "support/config_fixture.h"
#include "support/event_loop.h"
#include "support/fake_home_dialogs.h"
#include "support/fake_web_view.h"
#include "support/fake_window_manager.h"
#include "support/fresh_window_helper.h"

namespace {
const QString kRefused = QStringLiteral("This link cannot be opened in Lumora.");

class Links : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        init();
        dialogs = std::make_shared<FakeDialogs>();
        controller = std::make_unique<HomePageController>(dialogs);
        links = std::make_unique<LinkOpener>(*controller, dialogs);
        host = QUrl(Config::appHomePageUrl()).host();
    }
    void createView() {
        viewController = std::make_unique<WebViewController>(controller.get(), WebViewRole::mainView,
                                                             WebViewHelper::popupOpener());
        viewController->onWebViewCreated(&view);
        controller->onWebViewCreated(viewController.get());
    }
    QString onHost(const QString& rest) const { return QStringLiteral("https://") + host + rest; }

    FreshWindowHelper fresh;
    FakeWindowManager window;
    std::shared_ptr<FakeDialogs> dialogs;
    std::unique_ptr<HomePageController> controller;
    std::unique_ptr<LinkOpener> links;
    FakeWebView view;
    std::unique_ptr<WebViewController> viewController;
    QString host;
};

TEST_F(Links, StartLinkToAMapPageIsTheMainViewsFirstAddress) {
    links->openAtStart(QStringLiteral("lumora://app/docs/Ab12?from=mail#n"));
    EXPECT_EQ(links->startAddress(), onHost(QStringLiteral("/app/docs/Ab12?from=mail#n")));
    EXPECT_TRUE(dialogs->messages.isEmpty());
}

// Said over the main window once it has faded in, where it cannot be covered.
TEST_F(Links, RefusedStartLinkLeavesTheHomePageAndSaysSoOnceTheWindowIsShown) {
    links->openAtStart(QStringLiteral("javascript:alert(1)"));
    EXPECT_EQ(links->startAddress(), Config::appHomePageUrl());
    EXPECT_TRUE(dialogs->messages.isEmpty());
    WindowHelper::mainWindow().shown.setValue(true);
    EXPECT_EQ(dialogs->messages, QStringList{kRefused});
    WindowHelper::mainWindow().shown.setValue(false);
    WindowHelper::mainWindow().shown.setValue(true);
    EXPECT_EQ(dialogs->messages, QStringList{kRefused});
}

// A download page opens in a window of its own: the main view starts at the
// home page and, once that has loaded, the link goes through the rules.
TEST_F(Links, StartLinkTheRulesSendToAPopUpComesOnceTheHomePageHasLoaded) {
    FakePopupWindows popups;
    links->openAtStart(QStringLiteral("lumora://en/download"));
    EXPECT_EQ(links->startAddress(), Config::appHomePageUrl());
    createView();
    controller->onWebViewLoadStart(Config::appHomePageUrl());
    EXPECT_TRUE(view.loaded.empty());
    controller->onWebViewLoadStop(Config::appHomePageUrl());
    ASSERT_EQ(view.loaded.size(), 1u);
    EXPECT_EQ(view.loaded[0], QUrl(onHost(QStringLiteral("/en/download"))));
    EXPECT_EQ(viewController->shouldOverrideUrlLoading({view.loaded[0], true}), NavigationActionPolicy::cancel);
    drainEvents();
    EXPECT_EQ(popups.opened.size(), 1u);
    // Later loads do not bring it again.
    controller->onWebViewLoadStart(Config::appHomePageUrl());
    controller->onWebViewLoadStop(Config::appHomePageUrl());
    EXPECT_EQ(view.loaded.size(), 1u);
}

TEST_F(Links, RunningLinkIsLoadedWithTheWindowForwardAndARefusedOneIsNot) {
    WindowHelper::mainWindow().shown.setValue(true);
    createView();
    links->open(QStringLiteral("https://") + host + QStringLiteral("/app/docs/Zz9?tab=2"));
    ASSERT_EQ(view.loaded.size(), 1u);
    EXPECT_EQ(view.loaded[0], QUrl(onHost(QStringLiteral("/app/docs/Zz9?tab=2"))));
    EXPECT_TRUE(window.calls.contains(QStringLiteral("show")));
    EXPECT_TRUE(dialogs->messages.isEmpty());

    for (const QString& link : {QStringLiteral("https://evil.test/app/docs/a"), QStringLiteral("file:///etc/passwd"),
                                QStringLiteral("lumora://app/recents?state=xyz&action=login")})
        links->open(link);
    EXPECT_EQ(view.loaded.size(), 1u);
    EXPECT_EQ(dialogs->messages, (QStringList{kRefused, kRefused, kRefused}));
}

}  // namespace
