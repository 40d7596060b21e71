// The page's right-click menu in the real engine, on the simulator's menu
// page, clicked through the X server: a text field offers the editing
// entries, selected text Copy, a link Open link in browser and Copy link
// address, an image Copy image, each in the program's language and without
// the engine's navigation and developer entries; what they copy is on the X
// clipboard; a page that keeps its own menu gets none from the program.
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <gtest/gtest.h>

#include <memory>

#include "engine/web_engine_view.h"
#include "i18n/qt_translations.h"
#include "support/config_fixture.h"
#include "support/https_server.h"
#include "support/page_window.h"
#include "support/service_sim.h"
#include "support/x_desktop.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {
const QString kMenuPage = QStringLiteral("https://app.lumora.test/app/try/menus");
const QString kSeparator = QStringLiteral("--");

QMenu* openMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

QStringList entriesOf(const QMenu* menu) {
    QStringList entries;
    for (const QAction* action : menu->actions()) entries << (action->isSeparator() ? kSeparator : action->text());
    return entries;
}

QByteArray clipboard(const QString& target = QStringLiteral("UTF8_STRING")) { return XDesktop::clipboard(target); }

class PageMenuTest : public ConfigFixture {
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
        closeMenu();
        page.reset();
        QtTranslations::install(I18N::parseLocale(QStringLiteral("en")));
        ConfigFixture::TearDown();
    }

    bool open(const QByteArray& ini = "[Main]\nLanguage = English\n") {
        writeIni(ini);
        init();
        QtTranslations::install(I18N::getCurrentLocale());
        page = std::make_unique<PageWindow>(host, kMenuPage);
        if (!page->ready()) return false;
        QObject::connect(view(), &QWidget::customContextMenuRequested, view(), [this] { ++requests; });
        return true;
    }

    WebEngineView* view() const { return page->view().widget(); }

    // Right-clicks a place of the element and waits for the engine to ask
    // for a menu; the menu that opened, or null.
    QMenu* rightClick(const QString& selector, double x = 50, double y = 50) {
        closeMenu();
        const auto point = page->pointOf(selector, x, y);
        if (!point) return nullptr;
        const int before = requests;
        XDesktop::click(*point, 3);
        if (!waitUntil([&] { return requests > before; }, 10s)) return nullptr;
        waitUntil([] { return openMenu() != nullptr; }, 2s);
        return openMenu();
    }

    // Clicks the menu's entry with this text; false when it has none.
    bool choose(QMenu* menu, const QString& entry) {
        for (QAction* action : menu->actions()) {
            if (action->text() != entry) continue;
            XDesktop::click(menu->mapToGlobal(menu->actionGeometry(action).center()));
            return waitUntil([] { return openMenu() == nullptr; }, 5s);
        }
        return false;
    }

    bool enabled(QMenu* menu, const QString& entry) {
        for (const QAction* action : menu->actions())
            if (action->text() == entry) return action->isEnabled();
        return false;
    }

    void closeMenu() {
        if (QMenu* menu = openMenu()) {
            menu->close();
            waitUntil([] { return openMenu() == nullptr; }, 2s);
        }
    }

    static inline std::unique_ptr<ServiceSim> sim;
    HostRecorder host;
    std::unique_ptr<PageWindow> page;
    int requests = 0;  // menus the engine asked the view for
};

TEST_F(PageMenuTest, ATextFieldOffersTheEditingEntriesAndTheyReachTheClipboard) {
    ASSERT_TRUE(open());
    const QString text = QStringLiteral("A topic with a mispeled word");
    // Below the text, in the field: no word under the pointer.
    QMenu* menu = rightClick(QStringLiteral("#field"), 80, 85);
    ASSERT_TRUE(menu) << "no menu in the field";
    EXPECT_EQ(entriesOf(menu), (QStringList{QStringLiteral("Undo"), QStringLiteral("Redo"), kSeparator,
                                            QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste"),
                                            QStringLiteral("Paste as plain text"), QStringLiteral("Select all")}))
        << entriesOf(menu).join(u'|').toStdString();
    EXPECT_FALSE(enabled(menu, QStringLiteral("Copy"))) << "nothing is selected";
    EXPECT_TRUE(enabled(menu, QStringLiteral("Select all")));

    ASSERT_TRUE(choose(menu, QStringLiteral("Select all")));
    ASSERT_TRUE(waitUntil([&] {
        return page->view().eval(QStringLiteral("[field.selectionStart, field.selectionEnd]")) ==
               json::array({0, text.size()});
    }));
    menu = rightClick(QStringLiteral("#field"), 80, 85);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(enabled(menu, QStringLiteral("Copy")));
    ASSERT_TRUE(choose(menu, QStringLiteral("Copy")));
    EXPECT_TRUE(waitUntil([&] { return clipboard() == text.toUtf8(); }, 10s)) << clipboard().toStdString();

    // Pasted back through the page's own paste event.
    ASSERT_TRUE(page->view().eval(QStringLiteral("field.setSelectionRange(field.value.length, field.value.length), 1")));
    menu = rightClick(QStringLiteral("#field"), 80, 85);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(choose(menu, QStringLiteral("Paste")));
    EXPECT_TRUE(waitUntil([&] {
        return page->view().eval(QStringLiteral("document.getElementById('pasted').textContent")) ==
               json(text.toStdString());
    }));
    EXPECT_TRUE(waitUntil([&] {
        return page->view().eval(QStringLiteral("field.value")) == json((text + text).toStdString());
    })) << page->view().eval(QStringLiteral("field.value")).value_or(json()).dump();
}

TEST_F(PageMenuTest, SelectedTextALinkAndAnImageOfferWhatABrowserOffers) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(page->view().eval(QStringLiteral("getSelection().selectAllChildren(document.getElementById('text')), 1")));
    QMenu* menu = rightClick(QStringLiteral("#text"), 20, 50);
    ASSERT_TRUE(menu) << "no menu on the selection";
    EXPECT_EQ(entriesOf(menu), (QStringList{QStringLiteral("Copy"), kSeparator, QStringLiteral("Print...")}));
    ASSERT_TRUE(choose(menu, QStringLiteral("Copy")));
    EXPECT_TRUE(waitUntil([&] { return clipboard() == "Orbits are measured from the centre of the planet."; }))
        << clipboard().toStdString();

    menu = rightClick(QStringLiteral("#link"));
    ASSERT_TRUE(menu) << "no menu on the link";
    EXPECT_EQ(entriesOf(menu),
              (QStringList{QStringLiteral("Open link in browser"), kSeparator, QStringLiteral("Copy link address")}));
    ASSERT_TRUE(choose(menu, QStringLiteral("Copy link address")));
    EXPECT_TRUE(waitUntil([&] { return clipboard() == "https://www.outside.test/article"; })) << clipboard().toStdString();
    menu = rightClick(QStringLiteral("#link"));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(choose(menu, QStringLiteral("Open link in browser")));
    ASSERT_TRUE(waitUntil([&] { return host.browser.opened.size() == 1; })) << "nothing went to the browser";
    EXPECT_EQ(host.browser.opened[0], QUrl(QStringLiteral("https://www.outside.test/article")));
    EXPECT_EQ(view()->url(), QUrl(kMenuPage)) << "the window stays on its page";

    menu = rightClick(QStringLiteral("#image"));
    ASSERT_TRUE(menu) << "no menu on the image";
    EXPECT_EQ(entriesOf(menu), QStringList{QStringLiteral("Copy image")});
    ASSERT_TRUE(choose(menu, QStringLiteral("Copy image")));
    QImage copied;
    EXPECT_TRUE(waitUntil([&] { return copied.loadFromData(clipboard(QStringLiteral("image/png")), "PNG"); }, 10s))
        << "no PNG on the clipboard";
    EXPECT_EQ(copied.size(), QSize(120, 60));
}

TEST_F(PageMenuTest, APageThatKeepsItsOwnMenuGetsNoneFromTheProgram) {
    ASSERT_TRUE(open());
    closeMenu();
    const auto topic = page->pointOf(QStringLiteral("#canvas-topic"));
    ASSERT_TRUE(topic);
    XDesktop::click(*topic, 3);
    ASSERT_TRUE(waitUntil([&] { return page->view().eval(QStringLiteral("ownMenus")) == json(1); }));
    EXPECT_EQ(page->view().eval(QStringLiteral("getComputedStyle(document.getElementById('own-menu')).display")),
              json("block"));

    // A right-click on the page's background: the engine asks, and the
    // program offers Print only (no Back, Reload or Inspect). Asked after
    // the first, so the first would have come by now.
    QMenu* background = rightClick(QStringLiteral("header"), 90, 50);
    ASSERT_TRUE(background);
    EXPECT_EQ(entriesOf(background), QStringList{QStringLiteral("Print...")});
    closeMenu();
    EXPECT_EQ(requests, 1) << "the page's own menu brought a request";
    EXPECT_EQ(openMenu(), nullptr);
}

// The entries in the program's language: Qt's translation of the engine's
// menu where Qt has one (German), the program's own elsewhere (French).
struct LanguageCase {
    const char* language;  // config.ini's name
    std::vector<const char*> field;
    const char* openLink;
};

class PageMenuLanguages : public PageMenuTest, public testing::WithParamInterface<LanguageCase> {};

TEST_P(PageMenuLanguages, TheEntriesSpeakTheProgramsLanguage) {
    ASSERT_TRUE(open(QByteArray("[Main]\nLanguage = ") + GetParam().language + "\n"));
    QMenu* menu = rightClick(QStringLiteral("#field"), 80, 85);
    ASSERT_TRUE(menu);
    QStringList expected;
    for (const char* entry : GetParam().field) expected << QString::fromUtf8(entry);
    EXPECT_EQ(entriesOf(menu), expected) << entriesOf(menu).join(u'|').toStdString();
    menu = rightClick(QStringLiteral("#link"));
    ASSERT_TRUE(menu);
    EXPECT_EQ(entriesOf(menu).value(0).toStdString(), GetParam().openLink);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, PageMenuLanguages,
    testing::Values(LanguageCase{"German",
                                 {"Rückgängig", "Wiederholen", "--", "Ausschneiden", "Kopieren", "Einfügen",
                                  "Einfügen und Stil anpassen", "Alles auswählen"},
                                 "Link im Browser öffnen"},
                    LanguageCase{"French",
                                 {"Annuler", "Rétablir", "--", "Couper", "Copier", "Coller",
                                  "Coller en tant que texte brut", "Tout sélectionner"},
                                 "Ouvrir le lien dans le navigateur"}),
    [](const testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.language); });
}  // namespace
