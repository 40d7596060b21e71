// The web view controller's rules, driven through a fake view.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/async.h"
#include "base/clock.h"
#include "base/logger_helper.h"
#include "offline_cache/intercept_handler.h"
#include "web_shell/bridge_handlers.h"
#include "web_shell/webview_controller.h"
#include "support/event_loop.h"
#include "support/fake_default_browser.h"
#include "support/fake_file_download.h"
#include "support/fake_permission_questions.h"
#include "support/fake_web_view.h"

using json = nlohmann::ordered_json;
using testing::ElementsAre;
using testing::IsEmpty;

// A page function the host runs in its own world, on a service page only.
MATCHER_P(hostCall, call, "runs " + std::string(call) + " when the document is the service's") {
    return arg.startsWith(QStringLiteral(R"((["https://cn.lumora.test","https://app.lumora.test",)")) &&
           arg.contains(QStringLiteral("].indexOf(location.origin) < 0 ? null : ")) &&
           arg.endsWith(QString::fromUtf8(call) + u')');
}

namespace {
const QUrl kServicePage(QStringLiteral("https://app.lumora.test/app/recents"));
const QUrl kOutsidePage(QStringLiteral("https://www.outside.test/login"));

struct Download {
    QByteArray bytes;
    std::optional<QString> filename;
    std::optional<QString> extension;
};

// The home page's side: each reaction a test gives; the rest take the
// interface's defaults.
struct FakeHome : WebViewCallbacks, WebViewDownloads {
    void onWebViewLoadStart(const QString& url) override {
        if (loadStart) loadStart(url);
    }
    void onWebViewLoadStop(const QString& url) override {
        if (loadStop) loadStop(url);
    }
    void onWebViewProgressChanged(int progress) override {
        if (progressChanged) progressChanged(progress);
    }
    std::optional<NavigationActionPolicy> onWebViewShouldOverrideUrlLoading(WebView* popupView,
                                                                             const NavigationAction& action,
                                                                             std::function<void()> hide) override {
        return shouldOverrideUrlLoading ? shouldOverrideUrlLoading(popupView, action, std::move(hide)) : std::nullopt;
    }
    QCoro::Task<> onWebViewDownloadFile(QByteArray bytes, std::optional<QString> filename,
                                        std::optional<QString> extension) override {
        if (downloadFile) co_await downloadFile(std::move(bytes), std::move(filename), std::move(extension));
    }
    void onWebViewSaveDownload(FileDownload& download, std::optional<QString> filename,
                               std::optional<QString> extension) override {
        if (saveDownload) saveDownload(download, std::move(filename), std::move(extension));
    }
    void onWebViewDownloadFailed(const QString& reason) override {
        if (downloadFailed) downloadFailed(reason);
    }
    std::optional<QString> onWebViewMicrophonePermissionDenied() override {
        return microphonePermissionDenied ? microphonePermissionDenied() : std::nullopt;
    }
    void onWebViewOpenPrivacyAndSecurity(const QString& kind) override {
        if (openPrivacyAndSecurity) openPrivacyAndSecurity(kind);
    }

    std::function<void(const QString&)> loadStart;
    std::function<void(const QString&)> loadStop;
    std::function<void(int)> progressChanged;
    std::function<std::optional<NavigationActionPolicy>(WebView*, const NavigationAction&, std::function<void()>)>
        shouldOverrideUrlLoading;
    std::function<QCoro::Task<>(QByteArray, std::optional<QString>, std::optional<QString>)> downloadFile;
    std::function<void(FileDownload&, std::optional<QString>, std::optional<QString>)> saveDownload;
    std::function<void(const QString&)> downloadFailed;
    std::function<std::optional<WebViewInterceptResponse>(const std::optional<WebViewInterceptRequest>&)>
        interceptRequest;
    std::function<std::optional<QString>()> microphonePermissionDenied;
    std::function<void(const QString&)> openPrivacyAndSecurity;
};

class ControllerTest : public testing::Test {
protected:
    void SetUp() override {
        static QTemporaryDir logs;
        if (!logger.initialised()) logger.init(logs.path());
        logger.setEventSink([this](const LogEvent& event) { logged.push_back(event); });
        home.loadStop = [this](const QString& url) { loadStops.push_back(url); };
        // The offline cache's handler, with the test's policy.
        InterceptHandler::registerBridgeHandler([this](const std::optional<WebViewInterceptRequest>& request) {
            return home.interceptRequest ? home.interceptRequest(request) : std::nullopt;
        });
        home.downloadFile = [this](QByteArray bytes, std::optional<QString> filename,
                                                 std::optional<QString> extension) -> QCoro::Task<> {
            downloads.push_back({bytes, filename, extension});
            co_return;
        };
    }
    void TearDown() override {
        logger.setEventSink(nullptr);
        BridgeHandlers::remove(QStringLiteral("flutterInterceptRequest"));
    }

    // A controller for the main view, with the view created.
    std::unique_ptr<WebViewController> mainController() {
        auto controller = std::make_unique<WebViewController>(&home, WebViewRole::mainView, WebViewHelper::popupOpener());
        controller->onWebViewCreated(&view);
        return controller;
    }
    // A controller of a pop-up window (fake), opened at `url`.
    WebViewController* popupController(const QString& url = QStringLiteral("https://app.lumora.test/popup")) {
        QCoro::waitFor(WebViewHelper::openWebPage(url, &home));
        return dynamic_cast<WebViewController*>(popups.opened.back().controller);
    }
    bool loggedContaining(const QString& text) const {
        for (const auto& event : logged)
            if (event.message.contains(text)) return true;
        return false;
    }

    FakePopupWindows popups;
    FakeDefaultBrowser browser;
    FakeWebView view;
    FakeHome home;
    WebViewDownloads::Registration exports{home};
    std::vector<QString> loadStops;
    std::vector<Download> downloads;
    std::vector<LogEvent> logged;
};

// ---- new windows and the skip-next-navigation flag ----

struct WindowCase {
    const char* url;
    bool answer;
    bool opensPopup;
    bool toBrowser = false;
};

class CreateWindowTest : public ControllerTest, public testing::WithParamInterface<WindowCase> {};

TEST_P(CreateWindowTest, AnswersAndOpensOnlyRealAddresses) {
    auto controller = mainController();
    EXPECT_EQ(controller->onCreateWindow({QUrl(QString::fromUtf8(GetParam().url))}), GetParam().answer);
    // Whatever opens the address, the opener's own navigation to it is skipped.
    EXPECT_EQ(controller->skipNextNavigation(), !GetParam().answer);
    ASSERT_EQ(popups.opened.size(), GetParam().opensPopup ? 1u : 0u);
    if (GetParam().opensPopup)
        EXPECT_THAT(popups.opened[0].window->view.loaded, ElementsAre(QUrl(QString::fromUtf8(GetParam().url))));
    if (GetParam().toBrowser)
        EXPECT_THAT(browser.opened, ElementsAre(QUrl(QString::fromUtf8(GetParam().url))));
    else
        EXPECT_THAT(browser.opened, IsEmpty());
}

// An outside address never gets a window of the host's (where it could pose
// as the program): the browser shows it.
INSTANTIATE_TEST_SUITE_P(Requests, CreateWindowTest,
                         testing::Values(WindowCase{"about:blank", true, false}, WindowCase{"", true, false},
                                         WindowCase{"https://app.lumora.test/page", false, true},
                                         WindowCase{"https://accounts.google.test/o/oauth2/auth?x=1", false, true},
                                         WindowCase{"https://www.outside.test/page", false, false, true},
                                         WindowCase{"mailto:team@outside.test", false, false, true},
                                         WindowCase{"file:///etc/passwd", false, false}));

// The engine reports a navigation the rules cancelled as aborted: the
// browser's line says what happened, no error line follows; an abort of
// another address is still an error.
TEST_F(ControllerTest, ACancelledNavigationsAbortIsNoError) {
    auto controller = mainController();
    const QUrl outside(QStringLiteral("https://www.outside.test/article"));
    EXPECT_EQ(controller->shouldOverrideUrlLoading({outside, true}), NavigationActionPolicy::cancel);
    controller->onReceivedError({outside, "GET", true}, {WebResourceErrorType::cancelled, QStringLiteral("ERR_ABORTED")});
    EXPECT_FALSE(loggedContaining(QStringLiteral("onReceivedError")));
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const LogEvent& event) { return event.message.contains(u"outside.test"); }),
              1);
    controller->onReceivedError({QUrl(QStringLiteral("https://app.lumora.test/app")), "GET", true},
                                {WebResourceErrorType::cancelled, QStringLiteral("ERR_ABORTED")});
    EXPECT_TRUE(loggedContaining(QStringLiteral("onReceivedError: ERR_ABORTED")));
}

TEST_F(ControllerTest, AnOutsideAddressLeavesTheMainViewForTheBrowserOnce) {
    auto controller = mainController();
    const NavigationAction link{QUrl(QStringLiteral("https://www.outside.test/article?id=7")), true};
    EXPECT_EQ(controller->shouldOverrideUrlLoading(link), NavigationActionPolicy::cancel);
    EXPECT_THAT(browser.opened, ElementsAre(link.url));
    EXPECT_TRUE(loggedContaining(QStringLiteral("opened in the default browser: https://www.outside.test/article")));
    EXPECT_FALSE(loggedContaining(QStringLiteral("id=7")));
    EXPECT_EQ(controller->shouldOverrideUrlLoading({QUrl(QStringLiteral("file:///etc/passwd")), true}),
              NavigationActionPolicy::cancel);
    EXPECT_EQ(browser.opened.size(), 1u);
    // A pop-up's page goes the same way.
    WebViewController* popup = popupController();
    const NavigationAction hostsOwnLoad{QUrl(QStringLiteral("https://app.lumora.test/popup")), true};
    EXPECT_EQ(popup->shouldOverrideUrlLoading(hostsOwnLoad), NavigationActionPolicy::allow);
    EXPECT_EQ(popup->shouldOverrideUrlLoading(link), NavigationActionPolicy::cancel);
    EXPECT_THAT(browser.opened, ElementsAre(link.url, link.url));
}

TEST_F(ControllerTest, TheOpenersNavigationToTheWindowsAddressIsCancelledOnceThenAllowed) {
    ScopedManualClock clock;  // the navigation comes within the request's second, however slow the machine
    auto controller = mainController();
    controller->onCreateWindow({QUrl(QStringLiteral("https://app.lumora.test/page"))});
    const NavigationAction action{QUrl(QStringLiteral("https://app.lumora.test/page")), true};
    EXPECT_EQ(controller->shouldOverrideUrlLoading(action), NavigationActionPolicy::cancel);
    EXPECT_EQ(controller->shouldOverrideUrlLoading(action), NavigationActionPolicy::allow);
}

// The flag stands for one navigation; where the user goes next is theirs.
TEST_F(ControllerTest, ANavigationElsewhereAfterAPopupIsAllowedAndEndsTheFlag) {
    auto controller = mainController();
    controller->onCreateWindow({QUrl(QStringLiteral("https://app.lumora.test/page"))});
    const NavigationAction click{QUrl(QStringLiteral("https://app.lumora.test/next")), true};
    EXPECT_EQ(controller->shouldOverrideUrlLoading(click), NavigationActionPolicy::allow);
    EXPECT_FALSE(controller->skipNextNavigation());
    const NavigationAction late{QUrl(QStringLiteral("https://app.lumora.test/page")), true};
    EXPECT_EQ(controller->shouldOverrideUrlLoading(late), NavigationActionPolicy::allow);
}

TEST_F(ControllerTest, TheProgramsOwnLoadAfterAPopupIsNotCancelled) {
    auto controller = mainController();
    controller->onCreateWindow({QUrl(QStringLiteral("https://accounts.google.test/o/oauth2/auth"))});
    QCoro::waitFor(controller->loadUrl(QStringLiteral("https://app.lumora.test/app/recents")));
    EXPECT_FALSE(controller->skipNextNavigation());
    const NavigationAction reload{QUrl(QStringLiteral("https://app.lumora.test/app/recents")), true};
    EXPECT_EQ(controller->shouldOverrideUrlLoading(reload), NavigationActionPolicy::allow);
}

TEST_F(ControllerTest, ACallbackDecisionWinsAndKeepsTheFlag) {
    int calls = 0;
    home.shouldOverrideUrlLoading = [&](WebView* popupView, const NavigationAction&,
                                                      std::function<void()>) -> std::optional<NavigationActionPolicy> {
        EXPECT_EQ(popupView, nullptr);  // the main view has no pop-up
        return ++calls == 1 ? std::optional(NavigationActionPolicy::allow) : std::nullopt;
    };
    ScopedManualClock clock;
    auto controller = mainController();
    controller->onCreateWindow({QUrl(QStringLiteral("https://app.lumora.test/page"))});
    const NavigationAction action{QUrl(QStringLiteral("https://app.lumora.test/page")), true};
    EXPECT_EQ(controller->shouldOverrideUrlLoading(action), NavigationActionPolicy::allow);
    EXPECT_EQ(controller->shouldOverrideUrlLoading(action), NavigationActionPolicy::cancel);
}

// A frame inside the page goes where it points: the home page's policy never
// sees it, and it leaves the opener's skip for the navigation it stands for.
TEST_F(ControllerTest, ASubFrameGoesThroughUnaskedAndKeepsTheFlag) {
    int calls = 0;
    home.shouldOverrideUrlLoading = [&](WebView*, const NavigationAction&,
                                                      std::function<void()>) -> std::optional<NavigationActionPolicy> {
        ++calls;
        return NavigationActionPolicy::cancel;
    };
    ScopedManualClock clock;
    auto controller = mainController();
    controller->onCreateWindow({QUrl(QStringLiteral("https://app.lumora.test/page"))});
    EXPECT_EQ(controller->shouldOverrideUrlLoading({QUrl(QStringLiteral("https://app.lumora.test/page")), false}),
              NavigationActionPolicy::allow);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(controller->skipNextNavigation());
}

TEST_F(ControllerTest, APopupForwardsItsCallbacksAndTheHideOperationHidesIt) {
    WebView* seenView = nullptr;
    home.shouldOverrideUrlLoading = [&](WebView* popupView, const NavigationAction&,
                                                      std::function<void()> hide) -> std::optional<NavigationActionPolicy> {
        seenView = popupView;
        hide();
        return NavigationActionPolicy::cancel;
    };
    auto controller = mainController();
    controller->onCreateWindow({QUrl(QStringLiteral("https://app.lumora.test/page"))});
    ASSERT_EQ(popups.opened.size(), 1u);
    auto* popup = dynamic_cast<WebViewController*>(popups.opened[0].controller);
    // The window's first load is the one the host asked for: not judged again.
    EXPECT_EQ(popup->shouldOverrideUrlLoading({QUrl(QStringLiteral("https://app.lumora.test/page")), true}),
              NavigationActionPolicy::allow);
    EXPECT_EQ(seenView, nullptr);
    EXPECT_FALSE(popups.opened[0].window->hidden);
    EXPECT_EQ(popup->shouldOverrideUrlLoading({QUrl(QStringLiteral("https://app.lumora.test/?state=1")), true}),
              NavigationActionPolicy::cancel);
    EXPECT_EQ(seenView, &popups.opened[0].window->view);
    EXPECT_TRUE(popups.opened[0].window->hidden);
}

// ---- blob downloads ----

TEST_F(ControllerTest, BlobResponseStaysADownloadAndNothingRunsInThePage) {
    auto controller = mainController();
    EXPECT_EQ(controller->onNavigationResponse(
                  {QUrl(QStringLiteral("blob:https://app.lumora.test/1234")), QStringLiteral("text/csv"),
                   QStringLiteral("map.csv")}),
              NavigationActionPolicy::allow);
    EXPECT_EQ(controller->onNavigationResponse({QUrl(QStringLiteral("https://app.lumora.test/file.csv")), {}, {}}),
              NavigationActionPolicy::allow);
    EXPECT_THAT(view.sources, IsEmpty());
}

// ---- downloads the engine writes itself ----

struct SaveCase {
    const char* name;
    const char* url;
    const char* mimeType;
    const char* suggested;
    bool inPopup;
    const char* filename;
    const char* extension;
};

class SaveDownloadTest : public ControllerTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(SaveDownloadTest, OffersTheDownloadWithItsName) {
    std::vector<std::pair<QString, QString>> offers;
    home.saveDownload = [&](FileDownload& download, std::optional<QString> filename,
                                          std::optional<QString> extension) {
        offers.emplace_back(filename.value_or(QStringLiteral("<none>")), extension.value_or(QStringLiteral("<none>")));
        download.saveTo(QStringLiteral("/chosen/") + *filename);
    };
    WebViewController* controller;
    std::unique_ptr<WebViewController> main;
    if (GetParam().inPopup) {
        controller = popupController();
        popups.opened.back().window->view.pageTitle = QStringLiteral("Quarterly plan");
    } else {
        main = mainController();
        controller = main.get();
    }
    FakeFileDownload download(QUrl(QString::fromUtf8(GetParam().url)), QString::fromUtf8(GetParam().mimeType),
                              QString::fromUtf8(GetParam().suggested));
    controller->onDownloadStartRequest({download.url(), download.mimeType(), download.suggestedFileName(), &download});
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].first, QString::fromUtf8(GetParam().filename));
    EXPECT_EQ(offers[0].second, QString::fromUtf8(GetParam().extension));
    EXPECT_TRUE(download.isStarted());
    EXPECT_THAT(downloads, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Offers, SaveDownloadTest,
    testing::Values(
        SaveCase{"blobNamedByThePage", "blob:https://app.lumora.test/1", "text/markdown", "Recent mind maps.md", false,
                 "Recent mind maps.md", "md"},
        SaveCase{"blobWithoutTypeTakesItFromTheName", "blob:https://app.lumora.test/1", "", "map.png", false,
                 "map.png", "png"},
        SaveCase{"blobOfPlainBytesKeepsTheNamesExtension", "blob:https://app.lumora.test/1",
                 "application/octet-stream", "export.bin", false, "export.bin", "bin"},
        SaveCase{"blobUnknownUsesThePopupTitle", "blob:https://app.lumora.test/1", "image/png", "Unknown", true,
                 "Quarterly plan", "png"},
        SaveCase{"blobWithoutNameInTheMainView", "blob:https://app.lumora.test/1", "image/png", "", false, "", "png"},
        SaveCase{"linkedFileKeepsItsName", "https://app.lumora.test/files/report.pdf", "application/pdf",
                 "report.pdf", false, "report.pdf", "pdf"},
        SaveCase{"linkedFileKeepsItsOwnExtension", "https://app.lumora.test/files/a.tar.gz", "application/gzip",
                 "a.tar.gz", false, "a.tar.gz", "gz"},
        SaveCase{"linkedFileWithoutExtensionTakesTheType", "https://app.lumora.test/files/notes", "text/plain",
                 "notes", false, "notes", "txt"},
        SaveCase{"plainTextDataAddress", "data:text/plain;base64,aGk=", "text/plain", "download.txt", false,
                 "download.txt", "txt"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, DownloadNobodyPlacesIsNotStarted) {
    auto controller = mainController();
    FakeFileDownload download(QUrl(QStringLiteral("https://app.lumora.test/files/report.pdf")),
                              QStringLiteral("application/pdf"), QStringLiteral("report.pdf"));
    controller->onDownloadStartRequest({download.url(), download.mimeType(), download.suggestedFileName(), &download});
    EXPECT_FALSE(download.isStarted());
    home.saveDownload = [](FileDownload&, std::optional<QString>, std::optional<QString>) {};
    controller = mainController();
    controller->onDownloadStartRequest({download.url(), download.mimeType(), download.suggestedFileName(), &download});
    EXPECT_FALSE(download.isStarted());
}

struct BobCase {
    const char* name;
    json record;
    QByteArray bytes;
    const char* filename;
    const char* extension;
};

class DownloadBobTest : public ControllerTest, public testing::WithParamInterface<BobCase> {};

TEST_P(DownloadBobTest, DecodesTheContentAndNamesTheFile) {
    WebViewController* controller = popupController();
    popups.opened.back().window->view.pageTitle = QStringLiteral("Quarterly plan");
    controller->onLoadStart(QUrl(QStringLiteral("https://app.lumora.test/popup")));
    EXPECT_EQ(popups.opened.back().window->view.call(QStringLiteral("flutterDownloadBob"), json::array({GetParam().record})),
              nullptr);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].bytes, GetParam().bytes);
    EXPECT_EQ(downloads[0].filename, QString::fromUtf8(GetParam().filename));
    EXPECT_EQ(downloads[0].extension, QString::fromUtf8(GetParam().extension));
}

INSTANTIATE_TEST_SUITE_P(
    Records, DownloadBobTest,
    testing::Values(
        BobCase{"named", {{"filename", "a.csv"}, {"url", "blob:x"}, {"mimeType", "text/csv"}, {"base64", "aGk="}},
                "hi", "a.csv", "csv"},
        BobCase{"unknownUsesPopupTitle",
                {{"filename", "Unknown"}, {"url", "blob:x"}, {"mimeType", "image/png"}, {"base64", "aGk="}},
                "hi", "Quarterly plan", "png"},
        BobCase{"mimeGuessedFromBytes",
                {{"filename", nullptr}, {"url", "blob:x"}, {"mimeType", nullptr}, {"base64", "iVBORw0KGgo="}},
                QByteArray::fromHex("89504e470d0a1a0a"), "Quarterly plan", "png"},
        BobCase{"noContent", {{"filename", "x"}, {"url", "blob:x"}, {"mimeType", "application/x-nothing"}},
                "", "x", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, MalformedDownloadRecordsFailWithoutADownload) {
    auto controller = mainController();
    for (const json& record : {json::array({json{{"url", 5}}}), json::array({"text"}), json::array(),
                               json::array({json{{"url", "blob:x"}, {"base64", "not base64!"}}})}) {
        EXPECT_THROW(view.call(QStringLiteral("flutterDownloadBob"), record), std::exception) << record.dump();
    }
    EXPECT_THAT(downloads, IsEmpty());
}

// ---- data image downloads ----

struct DataImageCase {
    const char* name;
    const char* url;
    const char* mimeType;
    bool handled;
    QByteArray bytes;
    const char* extension;
};

class DataImageTest : public ControllerTest, public testing::WithParamInterface<DataImageCase> {};

TEST_P(DataImageTest, DecodesImagesOnly) {
    auto controller = mainController();
    controller->onDownloadStartRequest(
        {QUrl(QString::fromUtf8(GetParam().url)), QString::fromUtf8(GetParam().mimeType), {}});
    ASSERT_EQ(downloads.size(), GetParam().handled ? 1u : 0u);
    if (!GetParam().handled) return;
    EXPECT_EQ(downloads[0].bytes, GetParam().bytes);
    EXPECT_EQ(downloads[0].extension, QString::fromUtf8(GetParam().extension));
    EXPECT_EQ(downloads[0].filename, QString());  // the main view has no pop-up title
}

TEST_F(ControllerTest, MalformedDataImageSavesNothingAndSaysWhy) {
    std::vector<QString> failures;
    home.downloadFailed = [&](const QString& reason) { failures.push_back(reason); };
    auto controller = mainController();
    for (const char* url : {"data:image/png;base64,iVBOR*w0KGgo=", "data:image/svg+xml;base64,PHN2Zy8+!!"}) {
        controller->onDownloadStartRequest({QUrl(QString::fromUtf8(url)), QStringLiteral("image/png"), {}});
    }
    EXPECT_THAT(downloads, IsEmpty());
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_FALSE(failures[0].isEmpty());
}

TEST_F(ControllerTest, DataImageInTheMainViewKeepsTheNameThePageGaveIt) {
    auto controller = mainController();
    controller->onDownloadStartRequest({QUrl(QStringLiteral("data:image/png;base64,iVBORw0KGgo=")),
                                        QStringLiteral("image/png"), QStringLiteral("Recent mind maps.png")});
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].filename, QStringLiteral("Recent mind maps.png"));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, DataImageTest,
    testing::Values(
        DataImageCase{"png", "data:image/png;base64,iVBORw0KGgo=", "image/png", true,
                      QByteArray::fromHex("89504e470d0a1a0a"), "png"},
        DataImageCase{"svgPercentEncoded",
                      "data:image/svg+xml;charset=utf-8,%3Csvg%3E%3Ctext%3E%C3%BC%3C%2Ftext%3E%3C%2Fsvg%3E",
                      "image/svg+xml", true, "<svg><text>\xc3\xbc</text></svg>", "svg"},
        DataImageCase{"svgWithCommaInMarkup", "data:image/svg+xml,%3Cpath%20d=%22M0,0L1,1%22/%3E",
                      "image/svg+xml", true, "<path d=\"M0,0L1,1\"/>", "svg"},
        DataImageCase{"svgBase64", "data:image/svg+xml;base64,PHN2Zz48dGV4dD7DvDwvdGV4dD48L3N2Zz4=",
                      "image/svg+xml", true, "<svg><text>\xc3\xbc</text></svg>", "svg"},
        DataImageCase{"svgBase64WithCharset", "data:image/svg+xml;charset=utf-8;base64,PHN2Zy8+",
                      "image/svg+xml", true, "<svg/>", "svg"},
        DataImageCase{"pngPercentEncoded", "data:image/png,%89PNG%0D%0A%1A%0A", "image/png", true,
                      QByteArray::fromHex("89504e470d0a1a0a"), "png"},
        DataImageCase{"pngBase64MarkerInCapitals", "data:image/png;BASE64,iVBORw0KGgo=", "image/png", true,
                      QByteArray::fromHex("89504e470d0a1a0a"), "png"},
        DataImageCase{"pngBase64PercentEncoded", "data:image/png;base64,iVBORw0KGgo%3D", "image/png", true,
                      QByteArray::fromHex("89504e470d0a1a0a"), "png"},
        DataImageCase{"svgBase64WithBlanks", "data:image/svg+xml;base64,PHN2 Zy8%2B%0A", "image/svg+xml", true,
                      "<svg/>", "svg"},
        DataImageCase{"plainText", "data:text/plain;base64,aGk=", "text/plain", false, "", ""},
        DataImageCase{"httpImage", "https://app.lumora.test/a.png", "image/png", false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- console, errors, resources, permissions ----

struct ConsoleCase {
    const char* name;
    const char* message;
    bool notice;  // the host's notice text is given
    const char* source;
};

class ConsoleTest : public ControllerTest, public testing::WithParamInterface<ConsoleCase> {};

TEST_P(ConsoleTest, OnlyTheMicrophoneDenialCallsThePage) {
    if (GetParam().notice) home.microphonePermissionDenied = [] { return QStringLiteral("Allow it"); };
    auto controller = mainController();
    controller->onConsoleMessage({QString::fromUtf8(GetParam().message), ConsoleMessageLevel::error,
                                  QUrl(QStringLiteral("https://app.lumora.test/js/app.js"))});
    if (!*GetParam().source) {
        EXPECT_THAT(view.sources, IsEmpty());
        EXPECT_FALSE(loggedContaining(QStringLiteral("onWebViewMicrophonePermissionDenied")));
        return;
    }
    EXPECT_THAT(view.sources, ElementsAre(hostCall(GetParam().source)));
    EXPECT_THAT(view.worlds, ElementsAre(ScriptWorld::host));
    EXPECT_TRUE(loggedContaining(QStringLiteral("onWebViewMicrophonePermissionDenied: ")));
}

// Another site's page (a provider's, shown for a sign-in) makes the program
// say nothing, and no page function runs for it.
TEST_F(ControllerTest, AForeignPagesConsoleAndPageFunctionsAreRefused) {
    int notices = 0;
    home.microphonePermissionDenied = [&] {
        ++notices;
        return QStringLiteral("Allow it");
    };
    auto controller = mainController();
    view.pageUrl = QUrl(QStringLiteral("https://accounts.google.test/o/oauth2/auth"));
    view.result = json::array({json{{"key", "passport_api_token"}, {"value", "\"t,42\""}}});
    controller->onConsoleMessage(
        {QStringLiteral("notallowederror: possibly because the user denied permission"), ConsoleMessageLevel::error});
    EXPECT_FALSE(QCoro::waitFor(controller->getLocalStorages({QStringLiteral("passport_api_token")})));
    EXPECT_FALSE(QCoro::waitFor(controller->setLocalStorages({{QStringLiteral("passport_api_token"), QStringLiteral("t")}})));
    EXPECT_THAT(view.sources, IsEmpty());
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(loggedContaining(QStringLiteral("page function not called: flutterGetLocalStorages on https://accounts.google.test/o/oauth2/auth")));
}

// A frame of another site inside a service page writes its own console: it
// makes the program say nothing either.
TEST_F(ControllerTest, AForeignFramesMicrophoneDenialInAServicePageIsIgnored) {
    int notices = 0;
    home.microphonePermissionDenied = [&] {
        ++notices;
        return QStringLiteral("Allow it");
    };
    auto controller = mainController();
    const QString denial = QStringLiteral("notallowederror: possibly because the user denied permission");
    for (const char* source : {"https://ads.outside.test/frame.html", "", "about:blank",
                               "https://lumora-cdn.test.outside.test/app.js", "http://static.lumora-cdn.test/app.js"})
        controller->onConsoleMessage({denial, ConsoleMessageLevel::error, QUrl(QString::fromUtf8(source))});
    EXPECT_THAT(view.sources, IsEmpty());
    EXPECT_EQ(notices, 0);
    for (const char* source : {"https://app.lumora.test/app", "https://static.lumora-cdn.test/js/app.js"})
        controller->onConsoleMessage({denial, ConsoleMessageLevel::error, QUrl(QString::fromUtf8(source))});
    EXPECT_EQ(notices, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ConsoleTest,
    testing::Values(
        ConsoleCase{"onlyOneText", "Uncaught notallowederror", true, ""},
        ConsoleCase{"withNotice", "notallowederror: possibly because the user denied permission", true,
                    R"(flutterMicrophonePermissionDeniedNotification({"message":"Allow it"}))"},
        ConsoleCase{"withoutNotice", "notallowederror: possibly because the user denied permission", false,
                    "flutterMicrophonePermissionDeniedNotification()"},
        ConsoleCase{"caseMatters", "NotAllowedError: possibly because the user denied permission", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
    const char* name;
    const char* url;
    WebResourceErrorType type;
    bool lastStarted;  // the url is the last started address
    bool loadStop;
    bool logged;
};

class ReceivedErrorTest : public ControllerTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ReceivedErrorTest, EndsTheLoadOnlyForThePageOrWhenOffline) {
    auto controller = mainController();
    controller->onLoadStart(QUrl(GetParam().lastStarted ? QString::fromUtf8(GetParam().url)
                                                        : QStringLiteral("https://app.lumora.test/app/recents")));
    controller->onReceivedError({QUrl(QString::fromUtf8(GetParam().url)), "GET", true},
                                {GetParam().type, QStringLiteral("ERR_SOMETHING")});
    EXPECT_EQ(loadStops.size(), GetParam().loadStop ? 1u : 0u);
    if (GetParam().loadStop) EXPECT_EQ(loadStops[0], QString::fromUtf8(GetParam().url));
    EXPECT_EQ(loggedContaining(QStringLiteral("onReceivedError: ERR_SOMETHING, url: ")), GetParam().logged);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ReceivedErrorTest,
    testing::Values(
        ErrorCase{"dataIgnored", "data:text/html,x", WebResourceErrorType::hostLookupFailed, true, false, false},
        ErrorCase{"hostLookupAnyAddress", "https://gw.lumora-api.test/a.png", WebResourceErrorType::hostLookupFailed,
                  false, true, true},
        ErrorCase{"notConnected", "https://img.lumora.test/a.png", WebResourceErrorType::notConnectedToInternet,
                  false, true, true},
        ErrorCase{"aborted", "https://img.lumora.test/a.png", WebResourceErrorType::connectionAborted, false, true,
                  true},
        ErrorCase{"resourceOnlyLogged", "https://img.lumora.test/a.png", WebResourceErrorType::other, false, false,
                  true},
        ErrorCase{"pageItself", "https://app.lumora.test/app/x", WebResourceErrorType::other, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, ACancelledAppleSignInHidesItsPopupWithoutEndingALoad) {
    WebViewController* controller = popupController();
    const QString apple = QStringLiteral("https://appleid.apple.test/auth/authorize?client_id=1");
    controller->onReceivedError({QUrl(apple), "GET", true}, {WebResourceErrorType::cancelled, QStringLiteral("x")});
    EXPECT_TRUE(popups.opened.back().window->hidden);
    EXPECT_THAT(loadStops, IsEmpty());
}

TEST_F(ControllerTest, TheAjaxHookLibraryIsAnsweredWithTheStub) {
    auto controller = mainController();
    for (const char* url : {"https://app.lumora.test/js/ajaxhook.ade23bc2.js",
                            "https://cdn.lumora.test/load?file=ajaxhook.ade23bc2.js"}) {
        const auto response = controller->shouldInterceptRequest({QUrl(QString::fromUtf8(url)), "GET", false});
        ASSERT_TRUE(response) << url;
        EXPECT_EQ(response->data, "console.warn(\"ajaxhook blocked\")");
        EXPECT_EQ(response->data.size(), 32);
        EXPECT_EQ(response->headers.value(QStringLiteral("Content-Type")), QStringLiteral("application/javascript"));
        EXPECT_EQ(response->contentEncoding, QStringLiteral("utf-8"));
        EXPECT_TRUE(response->contentType.isEmpty());
    }
    EXPECT_FALSE(controller->shouldInterceptRequest({QUrl(QStringLiteral("https://app.lumora.test/js/app.js")), "GET", false}));
}

TEST_F(ControllerTest, PermissionsAreAskedOnlyForTheServicePages) {
    FakePermissionQuestions questions;
    PermissionQuestions::Registration registration(questions);
    auto controller = mainController();
    const QList<PermissionResourceType> microphone{PermissionResourceType::microphone};
    for (const auto& [origin, asks] : {std::pair{QStringLiteral("https://app.lumora.test"), true},
                                       std::pair{QStringLiteral("https://dev.lumora.test/"), true},
                                       std::pair{QStringLiteral("http://app.lumora.test"), false},
                                       std::pair{QStringLiteral("https://app.lumora.test:8443"), false},
                                       std::pair{QStringLiteral("https://evil-lumora.test"), false},
                                       std::pair{QStringLiteral("https://accounts.google.test"), false}}) {
        const std::size_t before = questions.asked.size();
        std::optional<PermissionResponse> heard;
        controller->onPermissionRequest({QUrl(origin), microphone, QUrl(origin).resolved(QUrl(QStringLiteral("/app")))},
                                        [&heard](const PermissionResponse& response) { heard = response; });
        drainEvents();
        EXPECT_EQ(questions.asked.size() - before, asks ? 1u : 0u) << origin.toStdString();
        // Closed without an answer: refused, and nothing is kept.
        questions.closeAll();
        ASSERT_TRUE(heard) << origin.toStdString();
        EXPECT_EQ(heard->action, PermissionResponseAction::deny) << origin.toStdString();
        EXPECT_EQ(heard->resources, microphone);
    }
}

// ---- the bridge ----

TEST_F(ControllerTest, HandlersAreRegisteredOncePerName) {
    auto controller = mainController();
    controller->onLoadStart(kServicePage);
    controller->onLoadStart(kServicePage);
    EXPECT_EQ(view.registrations, 3);
    EXPECT_EQ(view.handlers.size(), 3u);
    for (const char* name : {"flutterDownloadBob", "flutterInterceptRequest", "flutterOpenPrivacyAndSecurity"})
        EXPECT_TRUE(view.hasJavaScriptHandler(QString::fromUtf8(name))) << name;
}

struct InterceptCase {
    const char* name;
    json arguments;
    bool reachesPolicy;
};

class InterceptRequestTest : public ControllerTest, public testing::WithParamInterface<InterceptCase> {};

TEST_P(InterceptRequestTest, OnlyWellFormedCallsReachThePolicy) {
    std::vector<std::optional<WebViewInterceptRequest>> seen;
    home.interceptRequest = [&](std::optional<WebViewInterceptRequest> request) {
        seen.push_back(request);
        return std::optional(WebViewInterceptResponse{std::nullopt, std::nullopt, 8000});
    };
    auto controller = mainController();
    const json answer = view.call(QStringLiteral("flutterInterceptRequest"), GetParam().arguments);
    if (!GetParam().reachesPolicy) {
        EXPECT_EQ(answer, nullptr);
        EXPECT_THAT(seen, IsEmpty());
        return;
    }
    EXPECT_EQ(answer, json({{"timeout", 8000}}));
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(seen[0]);
    EXPECT_EQ(seen[0]->url, QStringLiteral("https://gw.lumora-api.test/v1/list?a=1&b=2"));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, InterceptRequestTest,
    testing::Values(
        InterceptCase{"noArgument", json::array(), false},
        InterceptCase{"array", json::array({json::array({1, 2})}), false},
        InterceptCase{"numericUrl", json::array({json{{"url", 5}, {"method", "GET"}, {"headers", json::object()}}}),
                      false},
        InterceptCase{"normalised",
                      json::array({json{{"type", "onRequest"},
                                        {"method", "GET"},
                                        {"url", "https://gw.lumora-api.test/v1/list?b=2&rnd=7&a=1"},
                                        {"headers", {{"request", json::object()}}}}}),
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

// The pages the home page opens in a window of its own (the site root, the
// download page) are not the program's: nothing of theirs is saved or cached.
TEST_F(ControllerTest, AWindowTheHomePageOpensForItselfSavesAndCachesNothing) {
    int policyCalls = 0;
    int offers = 0;
    home.interceptRequest = [&](std::optional<WebViewInterceptRequest>) {
        ++policyCalls;
        return std::optional(WebViewInterceptResponse{std::nullopt, std::nullopt, 8000});
    };
    home.saveDownload = [&](FileDownload&, std::optional<QString>, std::optional<QString>) { ++offers; };
    QCoro::waitFor(WebViewHelper::openWebPage(QStringLiteral("https://app.lumora.test/"), nullptr));
    auto* controller = dynamic_cast<WebViewController*>(popups.opened.back().controller);
    ASSERT_NE(controller, nullptr);
    FakeWebView& popup = popups.opened.back().window->view;
    const json record = {{"type", "onRequest"}, {"method", "GET"}, {"url", "https://gw.lumora-api.test/v1/me"},
                         {"headers", {{"request", json::object()}}}};
    EXPECT_EQ(popup.call(QStringLiteral("flutterInterceptRequest"), json::array({record})), nullptr);
    EXPECT_EQ(popup.call(QStringLiteral("flutterDownloadBob"), json::array({json{{"url", "blob:x"}, {"base64", "aGk="}}})),
              nullptr);
    controller->onDownloadStartRequest({QUrl(QStringLiteral("data:image/png;base64,aGk=")), QStringLiteral("image/png"),
                                        QStringLiteral("image.png"), nullptr});
    FakeFileDownload file(QUrl(QStringLiteral("blob:https://app.lumora.test/1")), QStringLiteral("text/plain"),
                          QStringLiteral("a.txt"));
    controller->onDownloadStartRequest({file.url(), file.mimeType(), file.suggestedFileName(), &file});
    drainEvents();
    EXPECT_EQ(policyCalls, 0);
    EXPECT_EQ(offers, 0);
    EXPECT_THAT(downloads, IsEmpty());
    EXPECT_FALSE(file.isStarted());
}

TEST_F(ControllerTest, APageOutsideTheServiceIsAnsweredNullAndChangesNothing) {
    int policyCalls = 0;
    std::vector<QString> kinds;
    home.interceptRequest = [&](std::optional<WebViewInterceptRequest>) {
        ++policyCalls;
        return std::optional(WebViewInterceptResponse{});
    };
    home.openPrivacyAndSecurity = [&](const QString& kind) { kinds.push_back(kind); };
    auto controller = mainController();
    const json record = {{"type", "onResponse"}, {"method", "GET"}, {"url", "https://gw.lumora-api.test/v1/me"},
                         {"headers", {{"request", json::object()}, {"response", {{"content-type", "application/json"}}}}},
                         {"status", 200}, {"response", "{\"forged\":true}"}};
    EXPECT_EQ(view.call(QStringLiteral("flutterInterceptRequest"), json::array({record}), kOutsidePage), nullptr);
    EXPECT_EQ(view.call(QStringLiteral("flutterDownloadBob"),
                        json::array({json{{"url", "blob:x"}, {"base64", "aGk="}}}), kOutsidePage),
              nullptr);
    EXPECT_EQ(view.call(QStringLiteral("flutterOpenPrivacyAndSecurity"),
                        json::array({json{{"type", "Privacy_Microphone"}}}), kOutsidePage),
              nullptr);
    EXPECT_EQ(policyCalls, 0);
    EXPECT_THAT(downloads, IsEmpty());
    EXPECT_THAT(kinds, IsEmpty());
    EXPECT_TRUE(loggedContaining(QStringLiteral("bridge call refused: flutterInterceptRequest")));

    view.call(QStringLiteral("flutterOpenPrivacyAndSecurity"), json::array({json{{"type", "Privacy_Microphone"}}}));
    EXPECT_THAT(kinds, ElementsAre(QStringLiteral("Privacy_Microphone")));
}

// ---- local storage and loading ----

TEST_F(ControllerTest, LocalStorageCallsRunThePageFunctions) {
    auto controller = mainController();
    view.result = json::array({json{{"key", "passport_api_token"}, {"value", "\"t,42\""}}});
    const auto items = QCoro::waitFor(controller->getLocalStorages({QStringLiteral("passport_api_token")}));
    EXPECT_THAT(view.sources.back(), hostCall(R"(flutterGetLocalStorages(["passport_api_token"]))"));
    EXPECT_EQ(view.worlds.back(), ScriptWorld::host);
    ASSERT_TRUE(items);
    EXPECT_THAT(*items, ElementsAre(WebViewHookLocalStorageItem{QStringLiteral("passport_api_token"),
                                                                QStringLiteral("\"t,42\"")}));

    view.result = json::array({json{{"key", "a"}, {"value", nullptr}}});
    const auto written = QCoro::waitFor(controller->setLocalStorages({{QStringLiteral("a"), QStringLiteral("1")}}));
    EXPECT_THAT(view.sources.back(), hostCall(R"(flutterSetLocalStorages({"items":[{"key":"a","value":"1"}],"echo":true}))"));
    ASSERT_TRUE(written);
    EXPECT_THAT(*written, ElementsAre(WebViewHookLocalStorageItem{QStringLiteral("a"), QString()}));

    view.result.reset();
    EXPECT_FALSE(QCoro::waitFor(controller->getLocalStorages({QStringLiteral("a")})));
    view.result = json{{"key", "a"}};
    EXPECT_THROW(Async::waitFor(controller->getLocalStorages({QStringLiteral("a")})), std::exception);
}

TEST_F(ControllerTest, BeforeTheViewExistsNothingRuns) {
    WebViewController controller(&home);
    EXPECT_FALSE(QCoro::waitFor(controller.getLocalStorages({QStringLiteral("a")})));
    QCoro::waitFor(controller.loadUrl(QStringLiteral("https://app.lumora.test/")));
    controller.onWebViewCreated(&view);
    QCoro::waitFor(controller.loadUrl(QStringLiteral("https://app.lumora.test/")));
    EXPECT_THAT(view.loaded, ElementsAre(QUrl(QStringLiteral("https://app.lumora.test/"))));
    EXPECT_EQ(view.sources.size(), 0u);
}

TEST_F(ControllerTest, LoadEventsReachTheCallbacks) {
    std::vector<QString> starts;
    std::vector<int> progress;
    home.loadStart = [&](const QString& url) { starts.push_back(url); };
    home.progressChanged = [&](int value) { progress.push_back(value); };
    auto controller = mainController();
    controller->onLoadStart(kServicePage);
    controller->onProgressChanged(57);
    controller->onLoadStop(kServicePage);
    EXPECT_THAT(starts, ElementsAre(kServicePage.toString()));
    EXPECT_THAT(progress, ElementsAre(57));
    EXPECT_THAT(loadStops, ElementsAre(kServicePage.toString()));
}

// What the view reports reaches the handler of its name: the main view's
// from its creation on, a pop-up's from its opening on.
TEST_F(ControllerTest, TheViewsReportsReachTheController) {
    std::vector<QString> starts;
    std::vector<int> progress;
    home.loadStart = [&](const QString& url) { starts.push_back(url); };
    home.progressChanged = [&](int value) { progress.push_back(value); };
    auto controller = mainController();
    WebViewEvents& events = view.events();
    const QUrl unreachable(QStringLiteral("https://offline.lumora.test/"));
    emit events.loadStarted(kServicePage);
    emit events.progressChanged(57);
    emit events.loadStopped(kServicePage);
    emit events.loadFailed({unreachable, "GET", true}, {WebResourceErrorType::hostLookupFailed, QStringLiteral("x")});
    emit events.consoleMessage({QStringLiteral("notallowederror: possibly because the user denied permission"),
                                ConsoleMessageLevel::error, kServicePage});
    emit events.windowRequested({QUrl(QStringLiteral("https://app.lumora.test/page"))});
    EXPECT_THAT(starts, ElementsAre(kServicePage.toString()));
    EXPECT_THAT(progress, ElementsAre(57));
    EXPECT_THAT(loadStops, ElementsAre(kServicePage.toString(), unreachable.toString()));
    EXPECT_THAT(view.sources, ElementsAre(hostCall("flutterMicrophonePermissionDeniedNotification()")));
    ASSERT_EQ(popups.opened.size(), 1u);

    FakeWebView& popupView = popups.opened[0].window->view;
    QPointer<QObject> popup = dynamic_cast<QObject*>(popups.opened[0].controller);
    emit popupView.events().loadStarted(QUrl(QStringLiteral("https://www.outside.test/page")));
    EXPECT_EQ(starts.size(), 1u);  // a pop-up reports no loads to the home page
    emit popupView.events().closed();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(popup);  // the window closed; its controller went with it
}

// A pop-up tells the same home page of its navigations, downloads, requests
// and the microphone notice; its loads, progress and privacy page are not
// the home page's.
struct HeardCase {
    const char* name;
    const char* event;  // what the home page hears; "" for a pop-up means nothing
    bool fromPopup;
    std::function<void(WebViewController&, FakeWebView&)> report;
};

class WhatTheHomePageHearsTest : public ControllerTest, public testing::WithParamInterface<HeardCase> {};

TEST_P(WhatTheHomePageHearsTest, FromTheMainViewAndFromAPopup) {
    std::vector<std::string> heard;
    const auto hear = [&heard](const char* event) { heard.push_back(event); };
    home.loadStart = [&](const QString&) { hear("loadStart"); };
    home.loadStop = [&](const QString&) { hear("loadStop"); };
    home.progressChanged = [&](int) { hear("progressChanged"); };
    home.shouldOverrideUrlLoading = [&](WebView*, const NavigationAction&, std::function<void()>) {
        hear("shouldOverrideUrlLoading");
        return std::optional<NavigationActionPolicy>();
    };
    home.downloadFile = [&](QByteArray, std::optional<QString>, std::optional<QString>) -> QCoro::Task<> {
        hear("downloadFile");
        co_return;
    };
    home.saveDownload = [&](FileDownload&, std::optional<QString>, std::optional<QString>) { hear("saveDownload"); };
    home.downloadFailed = [&](const QString&) { hear("downloadFailed"); };
    home.interceptRequest = [&](const std::optional<WebViewInterceptRequest>&) {
        hear("interceptRequest");
        return std::optional<WebViewInterceptResponse>();
    };
    home.microphonePermissionDenied = [&] {
        hear("microphonePermissionDenied");
        return std::optional<QString>();
    };
    home.openPrivacyAndSecurity = [&](const QString&) { hear("openPrivacyAndSecurity"); };

    auto main = mainController();
    GetParam().report(*main, view);
    EXPECT_THAT(heard, ElementsAre(std::string(GetParam().event)));

    heard.clear();
    WebViewController* popup = popupController();
    FakeWebView& popupView = popups.opened.back().window->view;
    popup->shouldOverrideUrlLoading({popupView.loaded.at(0), true});  // its first load, the host's own
    ASSERT_THAT(heard, IsEmpty());
    GetParam().report(*popup, popupView);
    if (GetParam().fromPopup)
        EXPECT_THAT(heard, ElementsAre(std::string(GetParam().event)));
    else
        EXPECT_THAT(heard, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Events, WhatTheHomePageHearsTest,
    testing::Values(
        HeardCase{"loadStart", "loadStart", false,
                  [](WebViewController& controller, FakeWebView&) { controller.onLoadStart(kServicePage); }},
        HeardCase{"loadStop", "loadStop", false,
                  [](WebViewController& controller, FakeWebView&) { controller.onLoadStop(kServicePage); }},
        HeardCase{"offlineEndsTheLoad", "loadStop", false,
                  [](WebViewController& controller, FakeWebView&) {
                      controller.onReceivedError({kServicePage, "GET", true},
                                                 {WebResourceErrorType::hostLookupFailed, QStringLiteral("x")});
                  }},
        HeardCase{"progress", "progressChanged", false,
                  [](WebViewController& controller, FakeWebView&) { controller.onProgressChanged(57); }},
        HeardCase{"privacyPage", "openPrivacyAndSecurity", false,
                  [](WebViewController&, FakeWebView& view) {
                      view.call(QStringLiteral("flutterOpenPrivacyAndSecurity"),
                                json::array({json{{"type", "Privacy_Microphone"}}}));
                  }},
        HeardCase{"navigation", "shouldOverrideUrlLoading", true,
                  [](WebViewController& controller, FakeWebView&) {
                      controller.shouldOverrideUrlLoading({QUrl(QStringLiteral("https://app.lumora.test/next")), true});
                  }},
        HeardCase{"bridgeDownload", "downloadFile", true,
                  [](WebViewController&, FakeWebView& view) {
                      view.call(QStringLiteral("flutterDownloadBob"),
                                json::array({json{{"url", "blob:x"}, {"base64", "aGk="}}}));
                  }},
        HeardCase{"dataImage", "downloadFile", true,
                  [](WebViewController& controller, FakeWebView&) {
                      controller.onDownloadStartRequest(
                          {QUrl(QStringLiteral("data:image/png;base64,iVBORw0KGgo=")), QStringLiteral("image/png"), {}});
                  }},
        HeardCase{"malformedDataImage", "downloadFailed", true,
                  [](WebViewController& controller, FakeWebView&) {
                      controller.onDownloadStartRequest(
                          {QUrl(QStringLiteral("data:image/png;base64,iVBOR*w0KGgo=")), QStringLiteral("image/png"), {}});
                  }},
        HeardCase{"engineDownload", "saveDownload", true,
                  [](WebViewController& controller, FakeWebView&) {
                      FakeFileDownload download(QUrl(QStringLiteral("blob:https://app.lumora.test/1")),
                                                QStringLiteral("text/csv"), QStringLiteral("map.csv"));
                      controller.onDownloadStartRequest(
                          {download.url(), download.mimeType(), download.suggestedFileName(), &download});
                  }},
        HeardCase{"request", "interceptRequest", true,
                  [](WebViewController&, FakeWebView& view) {
                      view.call(QStringLiteral("flutterInterceptRequest"),
                                json::array({json{{"type", "onRequest"},
                                                  {"method", "GET"},
                                                  {"url", "https://gw.lumora-api.test/v1/list"},
                                                  {"headers", {{"request", json::object()}}}}}));
                  }},
        HeardCase{"microphone", "microphonePermissionDenied", true,
                  [](WebViewController& controller, FakeWebView& view) {
                      controller.onConsoleMessage(
                          {QStringLiteral("notallowederror: possibly because the user denied permission"),
                           ConsoleMessageLevel::error, view.pageUrl});
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// A handler's failure ends at the uncaught-error hook, never in the engine.
TEST_F(ControllerTest, AHandlersFailureGoesToTheUncaughtErrorHook) {
    std::vector<QString> uncaught;
    Async::setUncaughtErrorHook([&](std::exception_ptr error) { uncaught.push_back(Async::describe(error)); });
    home.loadStart = [](const QString&) { throw std::runtime_error("no overlay"); };
    auto controller = mainController();
    EXPECT_NO_THROW(emit view.events().loadStarted(kServicePage));
    Async::setUncaughtErrorHook(nullptr);
    EXPECT_THAT(uncaught, ElementsAre(QStringLiteral("no overlay")));
}
}  // namespace
