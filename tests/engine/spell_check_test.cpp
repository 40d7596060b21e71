// Spell-checking in the real engine, typed and clicked through the X server
// as a person would: a misspelled word in a text field is marked in the
// program's language, a right-click on it offers corrections that replace it
// above the field's editing entries, a language without a dictionary and
// SpellCheck = false mark nothing, and a right-click anywhere else offers no
// corrections.
#include <QApplication>
#include <QMenu>
#include <QInputMethodEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

#include "engine/web_engine_view.h"
#include "support/config_fixture.h"
#include "support/engine_harness.h"
#include "support/https_suite.h"
#include "support/x_desktop.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {
const char* kFieldPage = R"(<!doctype html><html><head><title>spelling</title><style>
body { margin: 0; }
textarea { position: absolute; left: 20px; top: 20px; width: 760px; height: 80px; margin: 0;
           padding: 4px; border: 1px solid #888; font: 24px/30px "DejaVu Sans", sans-serif; }
</style><script>
// Where the word is drawn in the field's one line, in the view's pixels.
function wordCenter(word) {
  var field = document.getElementById('field'), style = getComputedStyle(field);
  var context = document.createElement('canvas').getContext('2d');
  context.font = style.font;
  var start = field.value.indexOf(word);
  if (start < 0) return null;
  var box = field.getBoundingClientRect();
  var left = box.left + parseFloat(style.borderLeftWidth) + parseFloat(style.paddingLeft);
  var top = box.top + parseFloat(style.borderTopWidth) + parseFloat(style.paddingTop);
  return [left + context.measureText(field.value.substring(0, start)).width + context.measureText(word).width / 2,
          top + parseFloat(style.lineHeight) / 2];
}
</script></head><body><textarea id="field"></textarea><p id="plain">Lumora recieve</p></body></html>)";

void xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(process.waitForFinished(30000) && process.exitCode() == 0)
        << "xdotool " << arguments.join(u' ').toStdString() << ": " << process.readAllStandardError().toStdString();
}

QMenu* openMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

// The entries of the open menu, a separator as "--".
QStringList entries() {
    QStringList texts;
    if (QMenu* menu = openMenu())
        for (const QAction* action : menu->actions()) texts << (action->isSeparator() ? QStringLiteral("--") : action->text());
    return texts;
}

// The field's editing entries alone (Undo, Redo, a separator and five
// more, in the program's language): nothing to correct.
bool onlyEditingEntries() {
    const QStringList texts = entries();
    return texts.size() == 8 && texts.indexOf(QStringLiteral("--")) == 2 && texts.lastIndexOf(QStringLiteral("--")) == 2;
}

// What the engine said of the word under one right-click.
struct RightClick {
    bool answered = false;  // the engine asked for a menu
    QString misspelledWord;
    QStringList suggestions;
};

class SpellCheckTest : public HttpsSuiteOf<ConfigFixture> {
protected:
    static void SetUpTestSuite() {
        startServer([](httplib::Server& routes) {
            routes.Get("/field", [](const httplib::Request&, httplib::Response& res) {
                res.set_content(kFieldPage, "text/html");
            });
        });
    }

    void TearDown() override {
        closeMenu();
        view.reset();
        window.reset();
        ConfigFixture::TearDown();
    }

    // The program as configured by `ini`, its main view on the page with the
    // field, in a focused window, the field taking the keys.
    bool open(const QByteArray& ini) {
        writeIni(ini);
        init();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = std::make_unique<MainView>(host, QStringLiteral("https://app.lumora.test/field"));
        if (!view->loaded()) return false;
        layout->addWidget(view->widget());
        window->resize(900, 400);
        window->show();
        if (!waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); })) return false;
        QObject::connect(view->widget(), &QWidget::customContextMenuRequested, view->widget(),
                         [this] { ++requests; });
        XDesktop::focus(window->winId());
        const auto field = waitForCenter(QString());
        if (!field) return false;
        XDesktop::click(*field);
        return waitUntil([&] {
            return view->eval(QStringLiteral("document.activeElement === field && document.hasFocus()")) == json(true);
        });
    }

    // The middle of the word in the field (its start for an empty word) as a point of the screen.
    std::optional<QPoint> waitForCenter(const QString& word) {
        const auto center = view->waitForValue(
            QStringLiteral("wordCenter(%1)").arg(QString::fromStdString(json(word.toStdString()).dump())), 5s);
        if (!center || !center->is_array()) return std::nullopt;
        return view->widget()->mapToGlobal(QPoint(qRound((*center)[0].get<double>()), qRound((*center)[1].get<double>())));
    }

    // Types into the field and waits until the page holds the text: keys for
    // Latin letters, and what an input method commits for other scripts (the
    // X server here has no keys for them).
    bool type(const QString& text) {
        static const QRegularExpression runs(QStringLiteral("[\\x{20}-\\x{7e}]+|[^\\x{20}-\\x{7e}]+"));
        const auto before = view->eval(QStringLiteral("field.value"));
        QString typed = before ? QString::fromStdString(before->get<std::string>()) : QString();
        for (const auto& run : runs.globalMatch(text)) {
            const QString part = run.captured();
            if (part.at(0).unicode() < 0x80) {
                xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), part});
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(part);
                QApplication::sendEvent(view->widget()->focusProxy(), &commit);
            }
            typed += part;
            if (!waitUntil([&] { return view->eval(QStringLiteral("field.value")) == json(typed.toStdString()); }))
                return false;
        }
        return true;
    }

    RightClick rightClick(QPoint point) {
        closeMenu();
        const int before = requests;
        XDesktop::click(point, 3);
        RightClick result;
        result.answered = waitUntil([&] { return requests > before; }, 5s);
        if (QWebEngineContextMenuRequest* request = view->widget()->lastContextMenuRequest(); result.answered && request) {
            result.misspelledWord = request->misspelledWord();
            result.suggestions = request->spellCheckerSuggestions();
        }
        return result;
    }

    // Right-clicks the word until the engine has checked it and marks it
    // misspelled; false when it never does.
    bool waitUntilMarked(const QString& word) {
        const auto point = waitForCenter(word);
        if (!point) return false;
        return waitUntil([&] { return rightClick(*point).misspelledWord == word; }, 15s, 200ms);
    }

    void closeMenu() {
        if (QMenu* menu = openMenu()) {
            menu->close();
            waitUntil([] { return openMenu() == nullptr; }, 2s);
        }
    }

    HostRecorder host;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<MainView> view;  // goes before its window
    int requests = 0;                // menus the engine asked the view for
};

TEST_F(SpellCheckTest, ASuggestionPickedFromTheMenuReplacesTheMisspelledWord) {
    ASSERT_TRUE(open("[Main]\nLanguage = English\n"));
    ASSERT_TRUE(type(QStringLiteral("We recieve letters ")));
    ASSERT_TRUE(waitUntilMarked(QStringLiteral("recieve"))) << "never marked misspelled";

    // The menu is up, with the engine's first suggestions on top of the field's entries.
    const RightClick click = rightClick(*waitForCenter(QStringLiteral("recieve")));
    ASSERT_TRUE(click.suggestions.contains(QStringLiteral("receive"))) << click.suggestions.join(u',').toStdString();
    ASSERT_TRUE(waitUntil([] { return openMenu() != nullptr; }, 5s)) << "no menu over the misspelled word";
    QMenu* menu = openMenu();
    const QStringList offered = entries();
    const QStringList suggested = click.suggestions.mid(0, 5);
    EXPECT_EQ(offered.mid(0, suggested.size()), suggested) << offered.join(u'|').toStdString();
    EXPECT_EQ(offered.mid(suggested.size(), 2), (QStringList{QStringLiteral("--"), QStringLiteral("Undo")}))
        << offered.join(u'|').toStdString();

    // Picked with the mouse, it takes the misspelled word's place.
    QAction* receive = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == u"receive") receive = action;
    ASSERT_TRUE(receive);
    XDesktop::click(menu->mapToGlobal(menu->actionGeometry(receive).center()));
    EXPECT_TRUE(waitUntil([&] { return view->eval(QStringLiteral("field.value")) == json("We receive letters "); }))
        << view->eval(QStringLiteral("field.value")).value_or(json()).dump();
    EXPECT_TRUE(waitUntil([] { return openMenu() == nullptr; }, 5s));
}

TEST_F(SpellCheckTest, ARightClickAnywhereElseOffersNoCorrections) {
    ASSERT_TRUE(open("[Main]\nLanguage = English\n"));
    ASSERT_TRUE(type(QStringLiteral("We recieve letters ")));
    ASSERT_TRUE(waitUntilMarked(QStringLiteral("recieve")));

    // A word spelled right: the field's entries alone. The page's text
    // outside the field (a misspelled word there is not checked) and an
    // empty place: the engine is asked, and no correction is offered.
    const auto plain = view->waitForValue(QStringLiteral(
        "(function () { var r = document.getElementById('plain').getBoundingClientRect();"
        " return [r.left + 10, r.top + r.height / 2]; })()"));
    ASSERT_TRUE(plain && plain->is_array());
    const QPoint places[] = {
        *waitForCenter(QStringLiteral("letters")),
        view->widget()->mapToGlobal(QPoint(qRound((*plain)[0].get<double>()), qRound((*plain)[1].get<double>()))),
        view->widget()->mapToGlobal(QPoint(600, 300)),
    };
    for (const QPoint& place : places) {
        const RightClick click = rightClick(place);
        EXPECT_TRUE(click.answered) << place.x() << "," << place.y();
        EXPECT_EQ(click.misspelledWord, QString()) << place.x() << "," << place.y();
        if (place == places[0]) EXPECT_TRUE(waitUntil(onlyEditingEntries, 5s)) << entries().join(u'|').toStdString();
        // Elsewhere the page as a whole: Print, and no correction.
        else EXPECT_TRUE(waitUntil([] { return entries() == QStringList{QStringLiteral("Print...")}; }, 5s))
            << place.x() << "," << place.y() << ": " << entries().join(u'|').toStdString();
        if (QMenu* menu = openMenu()) menu->close();
    }
}

// Each language the program speaks with a dictionary: a word of the language
// stays unmarked once a misspelling typed after it is marked (the line is
// checked as a whole). The misspelling is English-only where the language is
// written in Latin letters; Korean checks Hangul alone.
struct LanguageCase {
    const char* language;    // config.ini's name
    const char* word;        // spelled right in that language
    const char* misspelled;  // in no dictionary of it
};

class SpellCheckLanguages : public SpellCheckTest, public testing::WithParamInterface<LanguageCase> {};

TEST_P(SpellCheckLanguages, TheProgramsLanguageDecidesWhatIsMisspelled) {
    const LanguageCase& row = GetParam();
    ASSERT_TRUE(open(QByteArray("[Main]\nLanguage = ") + row.language + "\n"));
    const QString word = QString::fromUtf8(row.word);
    const QString misspelled = QString::fromUtf8(row.misspelled);
    ASSERT_TRUE(type(word + u' ' + misspelled + u' '));
    ASSERT_TRUE(waitUntilMarked(misspelled)) << row.language << ": " << row.misspelled;
    const RightClick click = rightClick(*waitForCenter(word));
    EXPECT_TRUE(click.answered);
    EXPECT_EQ(click.misspelledWord, QString()) << row.language << ": " << row.word;
}

INSTANTIATE_TEST_SUITE_P(
    Dictionaries, SpellCheckLanguages,
    testing::Values(LanguageCase{"German", "Fenster", "recieve"}, LanguageCase{"English", "letters", "recieve"},
                    LanguageCase{"Spanish", "ventana", "recieve"}, LanguageCase{"French", "maison", "recieve"},
                    LanguageCase{"Italian", "finestra", "recieve"}, LanguageCase{"Korean", "학교", "뷁뷁뷁"},
                    LanguageCase{"Portuguese", "janela", "recieve"},
                    LanguageCase{"PortugueseBrazil", "autocarro", "recieve"}),
    [](const testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.language); });

TEST_F(SpellCheckTest, AGermanWordIsMisspelledInEnglish) {
    // The same word as in German above: the dictionary is the language's.
    ASSERT_TRUE(open("[Main]\nLanguage = English\n"));
    ASSERT_TRUE(type(QStringLiteral("Fenster ")));
    EXPECT_TRUE(waitUntilMarked(QStringLiteral("Fenster")));
}

// No dictionary, or spell-check turned off: typing works, and a misspelling
// is not marked even once the same text has been marked in English here.
class SpellCheckOff : public SpellCheckTest, public testing::WithParamInterface<const char*> {};

TEST_P(SpellCheckOff, NothingIsMarkedAndTypingWorks) {
    {
        ASSERT_TRUE(open("[Main]\nLanguage = English\n"));
        ASSERT_TRUE(type(QStringLiteral("recieve ")));
        ASSERT_TRUE(waitUntilMarked(QStringLiteral("recieve"))) << "English, before";
        view.reset();
        window.reset();
        restartConfig();
    }
    ASSERT_TRUE(open(GetParam()));
    const QString text = QStringLiteral("recieve 日本語 lettres ");
    ASSERT_TRUE(type(text)) << "typed: " << view->eval(QStringLiteral("field.value")).value_or(json()).dump();
    for (const char* word : {"recieve", "lettres"}) {
        const RightClick click = rightClick(*waitForCenter(QString::fromUtf8(word)));
        EXPECT_TRUE(click.answered) << word;
        EXPECT_EQ(click.misspelledWord, QString()) << word;
        EXPECT_TRUE(waitUntil(onlyEditingEntries, 5s)) << word << ": " << entries().join(u'|').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SpellCheckOff,
                         testing::Values("[Main]\nLanguage = Japanese\n", "[Main]\nLanguage = ChineseSimplified\n",
                                         "[Main]\nLanguage = English\nSpellCheck = false\n"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "Japanese"
                                                : info.index == 1 ? "Chinese"
                                                                  : "TurnedOff");
                         });

}  // namespace
