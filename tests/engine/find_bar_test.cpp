// Find in the page in the real engine, on the simulator's map page, with
// real X keys: Ctrl+F opens the bar, typing highlights and counts the
// matches, Enter, Shift+Enter, F3 and Ctrl+G walk them, Escape and a new
// page close the bar and clear the highlight, the page may take Ctrl+F for
// itself, a pop-up has a bar of its own, and the bar speaks the program's
// language.
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

#include "engine/find_bar.h"
#include "engine/web_engine_page.h"
#include "engine/web_engine_view.h"
#include "engine/web_popup_window.h"
#include "i18n/qt_translations.h"
#include "support/config_fixture.h"
#include "support/https_server.h"
#include "support/page_window.h"
#include "support/service_sim.h"
#include "support/x_desktop.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {
const QString kFindPage = QStringLiteral("https://app.lumora.test/app/try/find");

// Pixels of the engine's find highlight (yellow matches, the orange active
// one); the page itself has no such colour, and the engine's focus ring is
// a darker orange.
int highlighted(QWidget* view) {
    const QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor color = image.pixelColor(x, y);
            const bool yellow = color.green() >= 235, orange = color.green() >= 130 && color.green() <= 170;
            if (color.red() >= 245 && color.blue() <= 70 && (yellow || orange)) ++count;
        }
    return count;
}

class FindBarTest : public ConfigFixture {
protected:
    static void SetUpTestSuite() {
        if (TestHttpsServer::available()) sim = std::make_unique<ServiceSim>();
    }
    static void TearDownTestSuite() { sim.reset(); }

    void SetUp() override {
        ConfigFixture::SetUp();
        if (!sim) GTEST_SKIP() << "needs scripts/sim-env (LUMORA_SIM_CERT is unset)";
    }

    void TearDown() override {
        for (WebPopupWindow* popup : EngineHarness::popupWindows()) popup->close();
        waitUntil([] { return EngineHarness::popupWindows().isEmpty(); }, 2s);
        page.reset();
        QtTranslations::install(I18N::parseLocale(QStringLiteral("en")));
        ConfigFixture::TearDown();
    }

    bool open(const QByteArray& ini = "[Main]\nLanguage = English\n") {
        writeIni(ini);
        init();
        QtTranslations::install(I18N::getCurrentLocale());
        page = std::make_unique<PageWindow>(host, kFindPage);
        return page->ready();
    }

    WebEngineView* view() const { return page->view().widget(); }
    FindBar* bar() const { return view()->findBar(); }
    void key(const QString& keys) { XDesktop::key(page->window()->winId(), keys.split(u' ')); }
    bool waitForCount(const QString& expected) {
        return waitUntil([&] { return bar()->countText() == expected; }, 10s);
    }
    std::string count() const { return bar()->countText().toStdString(); }
    // Ctrl+F into `window`, and once the bar has the keys, the text.
    static bool findIn(QWidget* window, FindBar* bar, const QString& text) {
        XDesktop::key(window->winId(), {QStringLiteral("ctrl+f")});
        if (!waitUntil([&] { return bar->isVisible() && bar->field()->hasFocus(); })) return false;
        QStringList letters;
        for (const QChar letter : text) letters << QString(letter);
        XDesktop::key(window->winId(), letters);
        return true;
    }

    static inline std::unique_ptr<ServiceSim> sim;
    HostRecorder host;
    std::unique_ptr<PageWindow> page;
};

TEST_F(FindBarTest, TypingHighlightsAndCountsTheMatchesAndTheKeysWalkThem) {
    ASSERT_TRUE(open());
    EXPECT_FALSE(bar()->isVisible());
    EXPECT_EQ(highlighted(view()), 0);

    ASSERT_TRUE(findIn(page->window(), bar(), QStringLiteral("orbit"))) << "no bar on Ctrl+F";
    EXPECT_EQ(bar()->field()->placeholderText(), u"Find in page");
    EXPECT_GT(bar()->geometry().left(), view()->width() / 2) << "at the top right, as in a browser";
    EXPECT_LT(bar()->geometry().top(), 40);
    ASSERT_TRUE(waitForCount(QStringLiteral("1 of 4"))) << count();
    EXPECT_TRUE(waitUntil([&] { return highlighted(view()) > 0; })) << "the matches are not highlighted";

    const struct {
        const char* keys;
        const char* count;
    } steps[] = {
        {"Return", "2 of 4"},     {"Return", "3 of 4"},       {"Return", "4 of 4"},  {"Return", "1 of 4"},
        {"shift+Return", "4 of 4"}, {"F3", "1 of 4"},         {"shift+F3", "4 of 4"}, {"ctrl+g", "1 of 4"},
        {"ctrl+shift+g", "4 of 4"}, {"KP_Enter", "1 of 4"},
    };
    for (const auto& step : steps) {
        key(QString::fromUtf8(step.keys));
        ASSERT_TRUE(waitForCount(QString::fromUtf8(step.count))) << step.keys << " gave " << count();
    }

    key(QStringLiteral("x"));
    EXPECT_TRUE(waitForCount(QStringLiteral("0 of 0"))) << "orbitx: " << count();

    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return !bar()->isVisible(); }));
    EXPECT_TRUE(waitUntil([&] { return highlighted(view()) == 0; })) << "the highlight stays after Escape";
    EXPECT_FALSE(bar()->field()->hasFocus());

    // The next Ctrl+F looks for the same text again, selected for a new one.
    key(QStringLiteral("ctrl+f"));
    EXPECT_TRUE(waitForCount(QStringLiteral("0 of 0"))) << count();
    EXPECT_EQ(bar()->field()->selectedText(), u"orbitx");
}

TEST_F(FindBarTest, APageThatTakesCtrlFKeepsItAndANewPageClosesTheBar) {
    ASSERT_TRUE(open());
    ASSERT_EQ(page->view().eval(QStringLiteral("document.getElementById('own-search').checked = true")), json(true));
    key(QStringLiteral("ctrl+f"));
    ASSERT_TRUE(waitUntil([&] { return page->view().eval(QStringLiteral("keysTaken")) == json(1); }));
    // Keys after it went to the page as well: the bar would have opened by now.
    key(QStringLiteral("ctrl+f"));
    ASSERT_TRUE(waitUntil([&] { return page->view().eval(QStringLiteral("keysTaken")) == json(2); }));
    EXPECT_FALSE(bar()->isVisible()) << "the page took Ctrl+F";

    // F3, which the page leaves alone, opens the bar.
    key(QStringLiteral("F3"));
    ASSERT_TRUE(waitUntil([&] { return bar()->isVisible(); }));
    key(QStringLiteral("o r b i t"));
    ASSERT_TRUE(waitForCount(QStringLiteral("1 of 4"))) << count();

    // Another page: the bar goes, with its highlight.
    const auto link = page->pointOf(QStringLiteral("#next-page"));
    ASSERT_TRUE(link);
    XDesktop::click(*link);
    ASSERT_TRUE(waitUntil([&] { return view()->url().query() == u"page=2"; }));
    EXPECT_TRUE(waitUntil([&] { return !bar()->isVisible(); })) << "the bar stays over another page";
    EXPECT_TRUE(waitUntil([&] { return highlighted(view()) == 0; }));
    key(QStringLiteral("ctrl+f"));
    EXPECT_TRUE(waitForCount(QStringLiteral("0 of 0"))) << "the other map has no orbit: " << count();
    // Looked for at once, all the new page has is counted (where typing
    // letter by letter lands first is the engine's).
    key(QStringLiteral("p a t h"));
    EXPECT_TRUE(waitUntil([&] { return bar()->countText().endsWith(u" of 4"); })) << "path: " << count();
}

TEST_F(FindBarTest, APopupHasABarOfItsOwn) {
    ASSERT_TRUE(open());
    page->view().eval(QStringLiteral("window.open('/app/try/find', '_blank')"));
    ASSERT_TRUE(waitUntil([] { return EngineHarness::popupWindows().size() == 1; }));
    WebPopupWindow* popup = EngineHarness::popupWindows()[0];
    auto* popupView = popup->findChild<WebEngineView*>();
    ASSERT_TRUE(popupView);
    ASSERT_TRUE(waitUntil([&] {
        return QCoro::waitFor(popupView->webPage()->evaluateJavascript(QStringLiteral("document.readyState"))) ==
               json("complete");
    }));
    ASSERT_TRUE(waitUntil([&] { return popup->windowHandle() && popup->windowHandle()->isExposed(); }));
    XDesktop::focus(popup->winId());
    popupView->setFocus();

    ASSERT_TRUE(findIn(popup, popupView->findBar(), QStringLiteral("orbit"))) << "no bar in the pop-up";
    EXPECT_TRUE(waitUntil([&] { return popupView->findBar()->countText() == u"1 of 4"; }))
        << popupView->findBar()->countText().toStdString();
    EXPECT_FALSE(bar()->isVisible()) << "the main window's bar opened";
}

// The bar's texts in the program's language.
struct LanguageCase {
    const char* language;  // config.ini's name
    const char* placeholder;
    const char* count;
    const char* close;
};

class FindBarLanguages : public FindBarTest, public testing::WithParamInterface<LanguageCase> {};

TEST_P(FindBarLanguages, TheBarSpeaksTheProgramsLanguage) {
    ASSERT_TRUE(open(QByteArray("[Main]\nLanguage = ") + GetParam().language + "\n"));
    ASSERT_TRUE(findIn(page->window(), bar(), QStringLiteral("orbit")));
    EXPECT_TRUE(waitForCount(QString::fromUtf8(GetParam().count))) << count();
    EXPECT_EQ(bar()->field()->placeholderText().toStdString(), GetParam().placeholder);
    QStringList tips;
    for (const QWidget* child : bar()->findChildren<QWidget*>()) tips << child->toolTip();
    EXPECT_TRUE(tips.contains(QString::fromUtf8(GetParam().close))) << tips.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Locales, FindBarLanguages,
    testing::Values(LanguageCase{"German", "Auf der Seite suchen", "1 von 4", "Suchleiste schließen"},
                    LanguageCase{"ChineseSimplified", "在页面中查找", "第 1 个，共 4 个", "关闭查找栏"}),
    [](const testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.language); });
}  // namespace
