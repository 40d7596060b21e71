// The main window's title follows its page's in the real engine: the page's
// title as it changes, the program's name while the page has none (the
// engine reports a page without a title by its address).
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

#include "engine/web_engine_view.h"
#include "engine/window_title.h"
#include "support/config_fixture.h"
#include "support/engine_harness.h"
#include "support/https_suite.h"

using namespace std::chrono_literals;

namespace {
// One row of the table below. windowTitleFor gets title and url, with Lumora as the program's
// name, and must return shown. The name becomes the test's suffix, so it has to be unique and made
// of letters and digits.
struct TitleCase {
    const char* name;
    const char* title;  // as the engine reports it
    const char* url;
    const char* shown;
};

class WindowTitleFor : public testing::TestWithParam<TitleCase> {};

TEST_P(WindowTitleFor, IsThePagesOwnOrTheProgramsName) {
    EXPECT_EQ(windowTitleFor(QString::fromUtf8(GetParam().title), QUrl(QString::fromUtf8(GetParam().url)),
                             QStringLiteral("Lumora")),
              QString::fromUtf8(GetParam().shown));
}

// A title counts as none when it is empty, only spaces, or the page's own address in another
// spelling. In DecodedAddress, %20 and %C3%A9 in the url stand for the space and the é of the
// title, so both are one address and Lumora is shown. AnotherAddress keeps its title, because that
// address is not the page's.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowTitleFor,
    testing::Values(
        TitleCase{"Own", "Quarterly plan", "https://app.lumora.test/app/try/title", "Quarterly plan"},
        TitleCase{"Empty", "", "https://app.lumora.test/app/recents", "Lumora"},
        TitleCase{"Blank", "   ", "https://app.lumora.test/app/recents", "Lumora"},
        TitleCase{"TheAddress", "https://app.lumora.test/app/recents?lang=en", "https://app.lumora.test/app/recents?lang=en",
                  "Lumora"},
        TitleCase{"PlainHttpWithoutItsScheme", "app.lumora.test/app/recents", "http://app.lumora.test/app/recents",
                  "Lumora"},
        // Qt 6.8 writes an https address without its scheme too.
        TitleCase{"HttpsWithoutItsScheme", "app.lumora.test/app/try/title", "https://app.lumora.test/app/try/title",
                  "Lumora"},
        TitleCase{"DecodedAddress", "https://app.lumora.test/app/docs/Plan \u00e9t\u00e9",
                  "https://app.lumora.test/app/docs/Plan%20%C3%A9t%C3%A9", "Lumora"},
        TitleCase{"AnotherAddress", "https://example.test/", "https://app.lumora.test/app/recents",
                  "https://example.test/"}),
    [](const testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

class WindowTitleTest : public HttpsSuiteOf<ConfigFixture> {
protected:
    static void SetUpTestSuite() {
        startServer([](httplib::Server& routes) {
            routes.Get("/app/try/title", [](const httplib::Request&, httplib::Response& res) {
                res.set_content(EngineHarness::tryPage("title"), "text/html");
            });
            // With no title element, document.title is empty, which leaves the engine only the
            // address to report.
            routes.Get("/untitled", [](const httplib::Request&, httplib::Response& res) {
                res.set_content("<!doctype html><p>No title here</p>", "text/html");
            });
        });
    }

    // The layout made the view's widget a child of the window, and a QWidget deletes its children.
    // The view therefore goes first, while its widget still exists.
    void TearDown() override {
        view.reset();
        window.reset();
        ConfigFixture::TearDown();
    }

    // The view is never handed the window: sitting in its layout is the only link through which a
    // page's title can reach it. False means the load did not finish, so callers assert on the
    // result.
    bool open(const char* path) {
        init();
        window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Lumora"));
        auto* layout = new QVBoxLayout(window.get());
        view = std::make_unique<MainView>(host, QStringLiteral("https://app.lumora.test") + QString::fromUtf8(path));
        layout->addWidget(view->widget());
        window->show();
        return view->loaded();
    }
    // Titles arrive some time after a load or script, hence the wait. A title that already matches
    // passes at once, so each expected title in a test must differ from the one before.
    bool titleBecomes(const char* title) {
        return waitUntil([&] { return window->windowTitle() == QString::fromUtf8(title); }, 5s);
    }

    HostRecorder host;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<MainView> view;
};

TEST_F(WindowTitleTest, FollowsThePagesTitleAndIsTheProgramsNameWhileThereIsNone) {
    ASSERT_TRUE(open("/app/try/title"));
    EXPECT_TRUE(titleBecomes("Quarterly plan")) << window->windowTitle().toStdString();
    view->eval(QStringLiteral("document.title = 'Lumora \u00b7 Recent'"));
    EXPECT_TRUE(titleBecomes("Lumora \u00b7 Recent")) << window->windowTitle().toStdString();
    view->eval(QStringLiteral("document.getElementById('clear').click()"));
    EXPECT_TRUE(titleBecomes("Lumora")) << window->windowTitle().toStdString();
    // Brings back a real title, so that the Lumora expected after the next load cannot be left
    // over from the clear step.
    view->eval(QStringLiteral("document.getElementById('set').click()"));
    EXPECT_TRUE(titleBecomes("Quarterly plan")) << window->windowTitle().toStdString();

    ASSERT_TRUE(view->load(QStringLiteral("https://app.lumora.test/untitled")));
    EXPECT_TRUE(titleBecomes("Lumora")) << "a page without a title: " << window->windowTitle().toStdString();
}
}  // namespace
