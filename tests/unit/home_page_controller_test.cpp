// The home page controller with fakes for the view, the pop-ups, the dialogs,
// the window and the clock; the account API is a real HTTPS server.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProperty>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/event_loop.h"

#include "base/async.h"
#include "base/clock.h"
#include "base/common_helper.h"
#include "core/event.h"
#include "home/controller.h"
#include "os/leaving.h"
#include "account/passport.h"
#include "support/config_fixture.h"
#include "support/fake_file_manager.h"
#include "support/fake_home_dialogs.h"
#include "support/fake_web_view.h"
#include "support/fake_window_manager.h"
#include "support/https_server.h"
#include "support/process_exit_recorder.h"

namespace {
using json = nlohmann::ordered_json;

class HomeController : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        init();
        // The user's Downloads folder, as a desktop has it (the dialog starts
        // at home without one).
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
        dialogs = std::make_shared<FakeDialogs>();
        controller = std::make_unique<HomePageController>(dialogs);
        controller->init();
        PassportService::userApiToken.clear();
    }
    // The main view's controller over a fake view, as the factory makes it.
    void createView() {
        viewController = std::make_unique<WebViewController>(controller.get(), WebViewRole::mainView,
                                                             WebViewHelper::popupOpener());
        viewController->onWebViewCreated(&view);
        controller->onWebViewCreated(viewController.get());
    }

    // Moves the clock a second at a time, letting the event loop run between.
    void advanceSeconds(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            clock.advance(std::chrono::seconds(1));
            drainEvents();
        }
    }

    ScopedManualClock clock;
    FakeWindowManager window;
    std::shared_ptr<FakeDialogs> dialogs;
    std::unique_ptr<HomePageController> controller;
    FakeWebView view;
    std::unique_ptr<WebViewController> viewController;
};

struct NavCase {
    const char* name;
    const char* url;
    bool popup;
    bool signIn;
    bool fromProvider = true;  // the view's rules found it came from a provider's page
};

class NavigationPolicy : public HomeController, public testing::WithParamInterface<NavCase> {};

TEST_P(NavigationPolicy, Decides) {
    FakePopupWindows popups;
    std::vector<QString> states;
    auto subscriber = std::make_unique<QObject>();
    EventBus::onEvent(subscriber.get(), [&](const EventNotification& n) {
        if (n.type == EventType::loggedInWithThirdParty) states.push_back(n.data->value("state").toString());
    });
    bool hidden = false;
    NavigationAction action{QUrl(QString::fromUtf8(GetParam().url)), true};
    action.mayEndSignIn = GetParam().fromProvider;
    const auto answer = controller->onWebViewShouldOverrideUrlLoading(nullptr, action, [&] { hidden = true; });
    drainEvents();
    subscriber.reset();
    // The exchange the notification started fails (no account API here);
    // it must end before the controller does.
    if (GetParam().signIn) EXPECT_TRUE(waitUntil([&] { return !dialogs->messages.isEmpty(); }));

    const bool cancelled = answer == NavigationActionPolicy::cancel;
    EXPECT_EQ(cancelled, GetParam().popup || GetParam().signIn);
    EXPECT_EQ(answer.has_value(), cancelled);  // never an explicit allow
    EXPECT_EQ(popups.opened.size(), GetParam().popup ? 1u : 0u);
    EXPECT_EQ(hidden, GetParam().signIn);
    EXPECT_EQ(states.size(), GetParam().signIn ? 1u : 0u);
    if (GetParam().signIn) EXPECT_EQ(states[0], QStringLiteral("xyz"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NavigationPolicy,
    testing::Values(
        NavCase{"LanguageDownload", "https://app.lumora.test/en/download", true, false},
        NavCase{"Downloads", "https://app.lumora.test/downloads", true, false},
        NavCase{"DocOneParameter", "https://app.lumora.test/app/docs/abc123?gfAiType=analysis", false, false},
        NavCase{"DocTwoParameters", "https://app.lumora.test/app/docs/abc123?gfAiType=analysis&x=1", true, false},
        NavCase{"DocImageAnalysis", "https://app.lumora.test/app/docs/abc123?x=1&gfAiType=imgAnalysis", true, false},
        NavCase{"DocSameNameTwice", "https://app.lumora.test/app/docs/abc123?gfAiType=analysis&gfAiType=x", false,
                false},
        NavCase{"DocSummary", "https://app.lumora.test/app/docs/abc123?gfAiType=summary&x=1", false, false},
        NavCase{"Root", "https://app.lumora.test/", true, false},
        NavCase{"DoubleSlash", "https://app.lumora.test//", true, false},
        NavCase{"LanguageRoot", "https://app.lumora.test/en/", true, false},
        NavCase{"ThreeLetterRoot", "https://app.lumora.test/eng/", false, false},
        NavCase{"Recents", "https://app.lumora.test/app/recents?apptype=saas-win", false, false},
        NavCase{"Community", "https://www.discord.test/invite/abc", true, false},
        NavCase{"CommunityDomainItself", "https://discord.test/invite/abc", true, false},
        NavCase{"HostThatOnlyContainsTheCommunity", "https://discord.test.outside.test/invite/abc", false, false},
        // Windows of their own are for the service's pages: an outside one
        // is the main view's rule to send to the browser.
        NavCase{"OutsideDownloadPage", "https://www.outside.test/en/download", false, false},
        NavCase{"OutsideRoot", "https://www.outside.test/", false, false},
        NavCase{"SignIn", "https://app.lumora.test/app/recents?state=xyz&action=login", false, true},
        NavCase{"SignInNotFromAProvider", "https://app.lumora.test/app/recents?state=xyz&action=login", false, false,
                false},
        NavCase{"SignInWithoutState", "https://app.lumora.test/app/recents?state=&action=login", false, false},
        NavCase{"SignInOtherAction", "https://app.lumora.test/app/recents?state=xyz&action=logout", false, false},
        NavCase{"SignInOnRootOpensPopup", "https://app.lumora.test/?state=xyz&action=login", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HomeController, LoadingOverlayFollowsLoadsAndTimers) {
    EXPECT_TRUE(controller->isLoading.value());
    controller->onProgressChanged(57);
    EXPECT_DOUBLE_EQ(controller->progress.value(), 0.57);
    controller->onWebViewLoadStop(QStringLiteral("https://app.lumora.test/"));
    EXPECT_FALSE(controller->isLoading.value());
    EXPECT_DOUBLE_EQ(controller->progress.value(), 1.0);

    controller->onWebViewLoadStart(QStringLiteral("https://app.lumora.test/a"));
    EXPECT_TRUE(controller->isLoading.value());
    EXPECT_DOUBLE_EQ(controller->progress.value(), 0.0);
    clock.advance(std::chrono::seconds(15));
    controller->onWebViewLoadStart(QStringLiteral("https://app.lumora.test/b"));
    clock.advance(std::chrono::seconds(5));  // the first load's timer ends the second's overlay
    EXPECT_FALSE(controller->isLoading.value());
    controller->onProgressChanged(100);
    EXPECT_DOUBLE_EQ(controller->progress.value(), 1.0);
}

// The overlay and its bar hear each change once, nothing while a value stays,
// and nothing once they are gone.
TEST_F(HomeController, LoadingAndProgressTellTheirChangesOnly) {
    const QString url = QStringLiteral("https://app.lumora.test/");
    std::vector<bool> loading;
    std::vector<double> progress;
    auto overlay = std::make_unique<QObject>();
    QObject::connect(controller.get(), &HomePageController::isLoadingChanged, overlay.get(),
                     [&](bool value) { loading.push_back(value); });
    auto bar = std::make_unique<QPropertyNotifier>(
        controller->progress.addNotifier([&] { progress.push_back(controller->progress.value()); }));

    controller->onProgressChanged(57);
    controller->onProgressChanged(57);
    controller->onWebViewLoadStop(url);
    controller->onWebViewLoadStop(url);
    controller->onWebViewLoadStart(url);
    controller->onWebViewLoadStart(url);
    EXPECT_EQ(loading, (std::vector<bool>{false, true}));
    EXPECT_EQ(progress, (std::vector<double>{0.57, 1.0, 0.0}));

    overlay.reset();
    bar.reset();
    controller->onWebViewLoadStop(url);
    EXPECT_EQ(loading.size(), 2u);
    EXPECT_EQ(progress.size(), 3u);
}

TEST_F(HomeController, TokenIsReadFromThePageWithinTenAttempts) {
    view.result = json::array({{{"key", "passport_api_token"}, {"value", nullptr}}});
    createView();
    drainEvents();
    advanceSeconds(5);
    EXPECT_EQ(view.sources.size(), 6u);
    view.result = json::array({{{"key", "passport_api_token"}, {"value", "\"tok,42\""}}});
    advanceSeconds(1);
    EXPECT_EQ(PassportService::userApiToken, QStringLiteral("\"tok,42\""));
    advanceSeconds(10);
    EXPECT_EQ(view.sources.size(), 7u);
}

TEST_F(HomeController, TokenReadGivesUpAfterTenAttempts) {
    PassportService::userApiToken = QStringLiteral("earlier");
    createView();
    drainEvents();
    advanceSeconds(30);
    EXPECT_EQ(view.sources.size(), 10u);
    EXPECT_EQ(PassportService::userApiToken, QStringLiteral("earlier"));
}

struct NameCase {
    const char* name;
    std::optional<QString> filename;
    std::optional<QString> extension;
    const char* proposed;
};

class DownloadNaming : public HomeController, public testing::WithParamInterface<NameCase> {};

TEST_P(DownloadNaming, Proposes) {
    clock.setNow(QDateTime(QDate(2025, 3, 2), QTime(9, 5, 7)));
    Async::waitFor(controller->exports().onWebViewDownloadFile("x", GetParam().filename, GetParam().extension));
    EXPECT_EQ(dialogs->proposedNames, QStringList{QString::fromUtf8(GetParam().proposed)});
    // Never a folder the page names.
    EXPECT_EQ(dialogs->proposedFolders,
              QStringList{QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)});
}

TEST_F(HomeController, DialogStartsInTheFolderLastChosenWhileItIsThere) {
    QTemporaryDir dir;
    const QString maps = dir.filePath(QStringLiteral("Maps"));
    ASSERT_TRUE(QDir().mkpath(maps));
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    dialogs->savePath = QDir(maps).filePath(QStringLiteral("a.png"));
    Async::waitFor(controller->exports().onWebViewDownloadFile("a", QStringLiteral("a"), QStringLiteral("png")));
    dialogs->savePath.reset();
    Async::waitFor(controller->exports().onWebViewDownloadFile("b", QStringLiteral("b"), QStringLiteral("png")));
    ASSERT_TRUE(QDir(maps).removeRecursively());
    Async::waitFor(controller->exports().onWebViewDownloadFile("c", QStringLiteral("c"), QStringLiteral("png")));
    EXPECT_EQ(dialogs->proposedFolders, (QStringList{downloads, QFileInfo(maps).absoluteFilePath(), downloads}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadNaming,
    testing::Values(NameCase{"Given", QStringLiteral("map"), QStringLiteral("png"), "map.png"},
                    NameCase{"NoExtension", QStringLiteral("map"), std::nullopt, "map.lumora"},
                    NameCase{"EmptyExtension", QStringLiteral("map"), QString(), "map.lumora"},
                    NameCase{"AppName", QStringLiteral("Lumora"), std::nullopt, "20250302_090507.lumora"},
                    NameCase{"NoName", std::nullopt, QStringLiteral("svg"), "20250302_090507.svg"},
                    NameCase{"EmptyName", QString(), QStringLiteral("pdf"), "20250302_090507.pdf"},
                    NameCase{"NameWithItsExtension", QStringLiteral("Recent maps.md"), QStringLiteral("md"),
                             "Recent maps.md"},
                    NameCase{"ExtensionInOtherCase", QStringLiteral("Map.PNG"), QStringLiteral("png"), "Map.png"},
                    NameCase{"OnlyTheExtension", QStringLiteral(".png"), QStringLiteral("png"), "png.png"},
                    NameCase{"OtherExtension", QStringLiteral("map.svg"), QStringLiteral("png"), "map.svg.png"},
                    NameCase{"Autostart", QStringLiteral("../.config/autostart/x.desktop"), QStringLiteral("desktop"),
                             "_.config_autostart_x.desktop"},
                    NameCase{"Absolute", QStringLiteral("/etc/profile.d/x.sh"), QStringLiteral("sh"),
                             "_etc_profile.d_x.sh"},
                    NameCase{"WindowsPath", QStringLiteral("..\\..\\Startup\\x.bat"), QStringLiteral("bat"),
                             "_.._Startup_x.bat"},
                    NameCase{"OnlySeparatorsAndDots", QStringLiteral("../.."), QStringLiteral("png"), "_.png"},
                    NameCase{"NothingLeft", QStringLiteral(".\t.."), QStringLiteral("png"), "20250302_090507.png"},
                    NameCase{"ExtensionWithASeparator", QStringLiteral("map"), QStringLiteral("/x"), "map._x"},
                    NameCase{"DeviceName", QStringLiteral("con"), QStringLiteral("txt"), "_con.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HomeController, DownloadIsWrittenWhereTheUserChose) {
    QTemporaryDir dir;
    dialogs->savePath = dir.filePath(QStringLiteral("out.png"));
    TestEnv::writeFile(*dialogs->savePath, "older and longer content");
    Async::waitFor(controller->exports().onWebViewDownloadFile("\x89PNG", QStringLiteral("out"), QStringLiteral("png")));
    EXPECT_EQ(TestEnv::readFile(*dialogs->savePath), "\x89PNG");
    EXPECT_TRUE(dialogs->errors.isEmpty());
}

TEST_F(HomeController, ImageUnderAFullLengthNameReplacesTheFileThere) {
    QTemporaryDir dir;
    // 85 Chinese characters, 255 bytes: no room beside it for a temporary name.
    for (const char* extension : {"", ".png"}) {
        const QString name = QString::fromUtf8("图").repeated(85 - int(strlen(extension))) + QString::fromUtf8(extension);
        dialogs->savePath = dir.filePath(name);
        TestEnv::writeFile(*dialogs->savePath, "older and longer content");
        Async::waitFor(controller->exports().onWebViewDownloadFile("\x89PNG", QStringLiteral("out"), QStringLiteral("png")));
        EXPECT_EQ(TestEnv::readFile(*dialogs->savePath), "\x89PNG");
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(u'\n').toStdString();
}

TEST_F(HomeController, ImageUnderANameTooLongForAnyFolderIsRefusedPlainly) {
    QTemporaryDir dir;
    dialogs->savePath = dir.filePath(QString::fromUtf8("图").repeated(86));
    Async::waitFor(controller->exports().onWebViewDownloadFile("x", QStringLiteral("out"), QStringLiteral("png")));
    EXPECT_THAT(dialogs->errors, testing::ElementsAre(QStringLiteral(
                                     "The file could not be saved.|The file name is too long. Please choose a shorter name.")));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(HomeController, CancelledSaveWritesNothing) {
    dialogs->savePath.reset();
    Async::waitFor(controller->exports().onWebViewDownloadFile("x", QStringLiteral("out"), QStringLiteral("png")));
    EXPECT_EQ(dialogs->proposedNames.size(), 1);
    EXPECT_TRUE(dialogs->errors.isEmpty());
}

TEST_F(HomeController, FailedSaveIsReported) {
    QTemporaryDir dir;
    dialogs->savePath = dir.filePath(QStringLiteral("missing/out.png"));
    Async::waitFor(controller->exports().onWebViewDownloadFile("x", QStringLiteral("out"), QStringLiteral("png")));
    ASSERT_EQ(dialogs->errors.size(), 1);
    EXPECT_TRUE(dialogs->errors[0].startsWith(QStringLiteral("The file could not be saved.|")));
    EXPECT_GT(dialogs->errors[0].size(), QStringLiteral("The file could not be saved.|").size());
}

TEST_F(HomeController, MicrophoneNoticeIsTranslated) {
    I18N::setCurrentLocale(I18NLocale{QStringLiteral("zh"), QStringLiteral("Hans")});
    EXPECT_EQ(controller->onWebViewMicrophonePermissionDenied(), QStringLiteral("您需要允许麦克风权限才能使用此功能。"));
    I18N::setCurrentLocale(std::nullopt);
}

// A stand-in file manager first on PATH counts how often the folder opens.
class AboutDialog : public HomeController {
protected:
    // Waits for the calls the test expects, then gives any further one its time.
    int opened(int expected) {
        if (expected > 0) files.waitForCalls(expected);
        files.settle();
        return files.log().count('\n');
    }
    void tap(int times) {
        for (int i = 0; i < times; ++i) dialogs->tap();
    }
    FakeFileManager files;
    const QString log = files.logPath();
};

TEST_F(AboutDialog, SeventhTapOpensTheSupportFolder) {
    controller->showAboutDialog();
    drainEvents();
    EXPECT_TRUE(window.calls.contains(QStringLiteral("show")));
    ASSERT_EQ(dialogs->abouts.size(), 1u);
    EXPECT_EQ(dialogs->abouts[0].name, QStringLiteral("Lumora"));
    EXPECT_EQ(dialogs->abouts[0].versionLine, QStringLiteral("Version: ") + Config::appVersion());
    tap(6);
    EXPECT_EQ(opened(0), 0);
    tap(1);
    EXPECT_EQ(opened(1), 1);
    tap(7);
    EXPECT_EQ(opened(2), 2);
    EXPECT_EQ(TestEnv::readFile(log).split('\n')[0], "1|" + Config::supportDir().toUtf8());
}

TEST_F(AboutDialog, TheTrayRequestOpensIt) {
    EventBus::fireEvent({EventType::about, {}});
    EventBus::fireEvent({EventType::about, {}});
    drainEvents();
    EXPECT_EQ(dialogs->abouts.size(), 2u);
}

TEST_F(ConfigFixture, AboutNameEndsInDevInTheDevelopmentEnvironment) {
    writeIni("[Main]\nEnv=DEV\n");
    init();
    FakeWindowManager window;
    auto dialogs = std::make_shared<FakeDialogs>();
    HomePageController controller(dialogs);
    controller.showAboutDialog();
    ASSERT_EQ(dialogs->abouts.size(), 1u);
    EXPECT_EQ(dialogs->abouts[0].name, QStringLiteral("Lumora - DEV"));
}

TEST_F(HomeController, ClearCacheCancelLeavesTheFile) {
    ProcessExitRecorder exits;
    writeIni("[Main]\nAppType=edu\n");
    dialogs->clear = false;
    controller->clearCache();
    EXPECT_EQ(dialogs->clearCacheTitles, QStringList{QStringLiteral("Clear cache")});
    EXPECT_EQ(readIni(), "[Main]\nAppType=edu\n");
    EXPECT_TRUE(exits.codes.empty());
}

TEST_F(HomeController, ClearCacheClearStoresTheFlagAndExits) {
    ProcessExitRecorder exits;
    dialogs->clear = true;
    EventBus::fireEvent({EventType::clearCache, {}});
    drainEvents();
    EXPECT_EQ(readIni(), "\n[Main]\nClearCache = true\n");
    EXPECT_EQ(exits.codes, std::vector<int>{0});
}

// "Clear" ends the program once the page has left, as closing the window
// does; a user who stays on the page keeps the program and the cache.
TEST_F(HomeController, ClearCacheEndsOnlyOnceThePageHasLeft) {
    ProcessExitRecorder exits;
    dialogs->clear = true;
    std::vector<Leaving::Ask> asks;
    bool left = false;
    const int step = Leaving::setStep([&](Leaving::Ask ask) -> QCoro::Task<bool> {
        asks.push_back(ask);
        co_return left;
    });
    controller->clearCache();
    EXPECT_TRUE(exits.codes.empty());
    EXPECT_EQ(readIni(), "\n[Main]\nClearCache = false\n");
    left = true;
    controller->clearCache();
    EXPECT_EQ(readIni(), "\n[Main]\nClearCache = true\n");
    EXPECT_EQ(exits.codes, std::vector<int>{0});
    EXPECT_EQ(asks, (std::vector{Leaving::Ask::user, Leaving::Ask::user}));
    Leaving::clearStep(step);
}

TEST_F(HomeController, ClearCacheThatCannotBeStoredSaysSoAndKeepsRunning) {
    ProcessExitRecorder exits;
    QDir().mkpath(iniPath());  // config.ini cannot be written
    dialogs->clear = true;
    controller->clearCache();
    ASSERT_EQ(dialogs->errors.size(), 1);
    EXPECT_TRUE(dialogs->errors[0].startsWith(QStringLiteral("The cache could not be scheduled for clearing.|")))
        << dialogs->errors[0].toStdString();
    EXPECT_TRUE(exits.codes.empty());
}

// Sign-in completion against the account API on its .test name.
class SignIn : public HomeController {
protected:
    void SetUp() override {
        HomeController::SetUp();
        if (!TestHttpsServer::available()) GTEST_SKIP() << "needs scripts/sim-env";
        server = std::make_unique<TestHttpsServer>();
        server->routes().Post("/base/passport/v2/login/state", [this](const httplib::Request&, httplib::Response& res) {
            if (stateAnswer) return stateAnswer(res);
            res.set_content(R"({"status":200,"message":"ok","data":{"api_token":"tok,42","user_id":42}})",
                            "application/json");
        });
        server->routes().Get("/app/lumora/v3/user/42", [this](const httplib::Request&, httplib::Response& res) {
            res.status = userStatus;
            res.set_content(R"({"status":200,"data":{"user_id":42,"name":"Ada"}})", "application/json");
        });
        server->start();
        createView();
    }
    void signIn(const QString& state) {
        Async::waitFor(controller->signIn().fetchUserInfoByThirdPartyLoginState(state));
    }
    std::unique_ptr<TestHttpsServer> server;
    int userStatus = 200;
    std::function<void(httplib::Response&)> stateAnswer;  // the state exchange's answer, when not the good one
};

TEST_F(SignIn, WritesTheEntriesAndReloadsHome) {
    controller->onWebViewLoadStop(QString());
    view.result = json::array({{{"key", "a"}, {"value", "1"}}, {{"key", "b"}, {"value", "2"}},
                               {{"key", "c"}, {"value", "3"}}});
    signIn(QStringLiteral("st1"));
    EXPECT_TRUE(dialogs->messages.isEmpty());
    EXPECT_EQ(PassportService::userApiToken, QStringLiteral("tok,42"));
    ASSERT_EQ(view.loaded.size(), 1u);
    EXPECT_EQ(view.loaded[0].toString(), Config::appHomePageUrl());
    EXPECT_TRUE(controller->isLoading.value());  // the reload ends it
    const QString written = view.sources.back();
    EXPECT_TRUE(written.contains(QStringLiteral("passport_api_token")));
    EXPECT_TRUE(written.contains(QStringLiteral("\\\"tok,42\\\"")));
    EXPECT_TRUE(written.contains(QStringLiteral("mindmap_user_info")));
    EXPECT_TRUE(written.contains(QStringLiteral("passport_user_info")));
}

TEST_F(SignIn, TwoEchoedEntriesLeaveThePageAndEndTheOverlay) {
    view.result = json::array({{{"key", "a"}, {"value", "1"}}, {{"key", "b"}, {"value", "2"}}});
    signIn(QStringLiteral("st1"));
    EXPECT_TRUE(view.loaded.empty());
    EXPECT_FALSE(controller->isLoading.value());
    EXPECT_EQ(dialogs->messages, QStringList{QStringLiteral("Sign-in failed. Please try again.")});
}

TEST_F(SignIn, FailedRequestEndsTheOverlayAndFails) {
    userStatus = 500;
    controller->onWebViewLoadStop(QString());
    EXPECT_THROW(signIn(QStringLiteral("st1")), std::exception);
    EXPECT_FALSE(controller->isLoading.value());
    EXPECT_TRUE(view.loaded.empty());
    EXPECT_EQ(dialogs->messages, QStringList{QStringLiteral("Sign-in failed. Please try again.")});
}

// The account API answers the state exchange badly: the user is told once.
struct BadAnswer {
    const char* name;
    int status;
    const char* contentType;
    const char* body;
    bool redirectLoop;
};

class SignInAnswer : public SignIn, public testing::WithParamInterface<BadAnswer> {};

TEST_P(SignInAnswer, EndsTheOverlayAndSaysSo) {
    const BadAnswer bad = GetParam();
    stateAnswer = [bad](httplib::Response& res) {
        if (bad.redirectLoop) {
            res.status = 302;
            res.set_header("Location", "/base/passport/v2/login/state");
            return;
        }
        res.status = bad.status;
        res.set_content(bad.body, bad.contentType);
    };
    controller->onWebViewLoadStop(QString());
    try {
        signIn(QStringLiteral("st1"));
    } catch (const std::exception&) {
        // A failed request also goes to the uncaught-error hook; the user hears of it below.
    }
    EXPECT_FALSE(controller->isLoading.value());
    EXPECT_TRUE(view.loaded.empty());
    EXPECT_EQ(dialogs->messages, QStringList{QStringLiteral("Sign-in failed. Please try again.")});
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SignInAnswer,
    testing::Values(BadAnswer{"empty", 200, "application/json", "", false},
                    BadAnswer{"notJson", 200, "text/html", "<html><body>Bad gateway</body></html>", false},
                    BadAnswer{"malformedJson", 200, "application/json", "{\"status\":", false},
                    BadAnswer{"serverError", 502, "text/plain", "bad gateway", false},
                    BadAnswer{"redirectLoop", 302, "", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The main view and its controller go with the main window; a sign-in that
// finishes afterwards must not reach them.
TEST_F(SignIn, MainViewGoneBeforeTheSignInFinishesEndsTheOverlayOnly) {
    controller->onWebViewLoadStop(QString());
    viewController.reset();
    signIn(QStringLiteral("st1"));
    EXPECT_EQ(controller->webViewController, nullptr);
    EXPECT_FALSE(controller->isLoading.value());
    EXPECT_TRUE(view.loaded.empty());
}

TEST_F(SignIn, EmptyStateDoesNothing) {
    controller->onWebViewLoadStop(QString());
    EventBus::fireEvent({EventType::loggedInWithThirdParty, {}});
    drainEvents();
    EXPECT_FALSE(controller->isLoading.value());
    EXPECT_TRUE(server->requests().empty());
}
}  // namespace
