// The home screen's own widgets as a user sees them: the clear-cache buttons
// in the same order on every style, Qt's own texts in the program's language,
// and sizes given in logical pixels.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

#include "i18n/qt_translations.h"
#include "home/qt_dialogs.h"
#include "home/qt_page_dialogs.h"
#include "i18n/i18n.h"
#include "home/view.h"
#include "support/config_fixture.h"

namespace {
// A style whose dialog buttons follow one platform's order.
class ButtonLayoutStyle : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the Fusion style made here, so nothing else has to delete it.
    // The layout is one of the QDialogButtonBox::ButtonLayout values, kept as int because that is
    // what styleHint returns.
    explicit ButtonLayoutStyle(int layout) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), _layout(layout) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override {
        // Only the hint for button order is answered here. Every other question goes on to Fusion,
        // so the cases built on this class differ in nothing but the order.
        if (hint == SH_DialogButtonLayout) return _layout;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }

private:
    int _layout;
};

// Searches all descendants, not just direct children, and returns the first button whose text
// matches exactly, or null. A mnemonic counts as text: "&Cancel" would not be found as "Cancel".
QPushButton* buttonNamed(QWidget* dialog, const QString& text) {
    for (auto* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

QLabel* labelNamed(QWidget* parent, const QString& text) {
    for (auto* label : parent->findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

// The last two strings are also the keys by which the test finds the buttons with buttonNamed, so
// a change here has to be made there too.
const ClearCacheContent kClearCache{QStringLiteral("Clear cache"),
                                    QStringLiteral("The application will close, requiring a manual restart."),
                                    QStringLiteral("Cancel"), QStringLiteral("Clear")};

struct StyleCase {
    const char* name;
    // A factory rather than a finished style: QApplication::setStyle takes ownership of what it is
    // given, so a style object could serve only one run.
    std::function<QStyle*()> make;
};

class ClearCacheButtons : public testing::TestWithParam<StyleCase> {
protected:
    // The name is kept and not the pointer, because the application owns its style and deletes it
    // once another is set. TearDown has a new one made from the name, so later tests don't inherit
    // this case's order.
    void SetUp() override { _styleName = QApplication::style()->name(); }
    void TearDown() override { QApplication::setStyle(_styleName); }

private:
    QString _styleName;
};

TEST_P(ClearCacheButtons, CancelStandsLeftOfClear) {
    QApplication::setStyle(GetParam().make());
    // Built without a parent, so the unique_ptr is the sole owner. The cast to QDialog is needed
    // for result() further down.
    std::unique_ptr<QDialog> dialog(static_cast<QDialog*>(QtHomeDialogs::buildClearCache(kClearCache, nullptr)));
    dialog->show();
    // Lets the pending show and layout events run; before that the buttons' geometry need not be
    // the final one.
    QApplication::processEvents();
    QPushButton* cancel = buttonNamed(dialog.get(), QStringLiteral("Cancel"));
    QPushButton* clear = buttonNamed(dialog.get(), QStringLiteral("Clear"));
    ASSERT_TRUE(cancel && clear);
    // right() is the last pixel inside the button, so a strict comparison is enough to rule out
    // overlap: a button at x 100 and 80 wide has right() 179, and its neighbour may start at 180.
    // The equal tops then show that both stand in one row.
    EXPECT_LT(cancel->geometry().right(), clear->geometry().left());
    EXPECT_EQ(cancel->geometry().top(), clear->geometry().top());
    // Enter presses the default button, so a stray key press keeps the cache.
    EXPECT_TRUE(cancel->isDefault());

    // Clear is pressed first on purpose. Rejected is 0, which is also the result of a dialog
    // nobody has answered, so the check for Cancel means something only after the result has been
    // Accepted. Accepting hides the dialog, hence the second show().
    clear->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    dialog->show();
    cancel->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

// The first two cases are whole Qt styles; the other four draw as Fusion and change only the
// button order. The case names become part of the test names, where googletest allows only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Styles, ClearCacheButtons,
    testing::Values(StyleCase{"fusion", [] { return QStyleFactory::create(QStringLiteral("Fusion")); }},
                    StyleCase{"windows", [] { return QStyleFactory::create(QStringLiteral("Windows")); }},
                    StyleCase{"kdeOrder", [] { return new ButtonLayoutStyle(QDialogButtonBox::KdeLayout); }},
                    StyleCase{"windowsOrder", [] { return new ButtonLayoutStyle(QDialogButtonBox::WinLayout); }},
                    StyleCase{"gnomeOrder", [] { return new ButtonLayoutStyle(QDialogButtonBox::GnomeLayout); }},
                    StyleCase{"macOrder", [] { return new ButtonLayoutStyle(QDialogButtonBox::MacLayout); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct QtTextCase {
    const char* name;
    const char* locale;
    QMessageBox::StandardButton button;
    const char* text;
};

class QtOwnTexts : public testing::TestWithParam<QtTextCase> {
protected:
    // The installed translation applies to the whole application, so English is put back for
    // whichever test runs next.
    void TearDown() override { QtTranslations::install(I18N::parseLocale(QStringLiteral("en"))); }
};

TEST_P(QtOwnTexts, FollowTheProgramsLanguage) {
    const bool translated = QtTranslations::install(I18N::parseLocale(QString::fromUtf8(GetParam().locale)));
    // install() is expected to report whether a translation came into use: true for "de" or "ja",
    // false for "en", whose texts are the source texts themselves.
    EXPECT_EQ(translated, QLatin1String(GetParam().locale) != u"en");
    // Created after the install, so that its standard buttons take their texts from the language
    // now in place. The box is never shown; the button texts exist without that.
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Save);
    EXPECT_EQ(box.button(GetParam().button)->text().toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, QtOwnTexts,
    testing::Values(QtTextCase{"simplifiedChineseCancel", "zh_Hans", QMessageBox::Cancel, "取消"},
                    QtTextCase{"simplifiedChineseOk", "zh_Hans", QMessageBox::Ok, "确定"},
                    QtTextCase{"simplifiedChineseSave", "zh_Hans", QMessageBox::Save, "保存"},
                    QtTextCase{"traditionalChineseCancel", "zh_Hant", QMessageBox::Cancel, "取消"},
                    QtTextCase{"japaneseCancel", "ja", QMessageBox::Cancel, "キャンセル"},
                    QtTextCase{"germanCancel", "de", QMessageBox::Cancel, "Abbrechen"},
                    QtTextCase{"englishCancel", "en", QMessageBox::Cancel, "Cancel"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QtOwnTexts, TheSaveDialogsQuestionIsTranslatedToo) {
    ASSERT_TRUE(QtTranslations::install(I18N::parseLocale(QStringLiteral("zh_Hans"))));
    // Qt looks a text up by its context and its exact source string, so both must match what
    // QFileDialog itself uses. When nothing is found, translate() returns the source text, and
    // that is what the search for "already exists" detects.
    const QString question =
        QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?");
    // This is a plain TEST, so the TearDown of the class with the same name doesn't run for it.
    // English is restored here, ahead of the checks, which work on the copied string.
    QtTranslations::install(I18N::parseLocale(QStringLiteral("en")));
    EXPECT_FALSE(question.contains(QStringLiteral("already exists"))) << question.toStdString();
    // The file name is filled in at the placeholder, so a translation has to keep it.
    EXPECT_TRUE(question.contains(QStringLiteral("%1")));
}

TEST(HomeTexts, SizesAreLogicalPixels) {
    const AboutContent about{QStringLiteral("Lumora"), QStringLiteral("Version: 1.0.0"), QStringLiteral("Copyright"),
                             QStringLiteral("OK")};
    std::unique_ptr<QWidget> dialog(QtHomeDialogs::buildAbout(about, {}, nullptr));
    QLabel* name = labelNamed(dialog.get(), QStringLiteral("Lumora"));
    QLabel* copyright = labelNamed(dialog.get(), QStringLiteral("Copyright"));
    ASSERT_TRUE(name && copyright);
    // pixelSize() is -1 for a font whose size was set in points, so these checks pin the unit as
    // well as the number.
    EXPECT_EQ(name->font().pixelSize(), 18);
    EXPECT_TRUE(name->font().bold());
    EXPECT_EQ(copyright->font().pixelSize(), 10);

    std::unique_ptr<QWidget> notice(HomePage::buildMissingRuntimeNotice());
    EXPECT_EQ(notice->font().pixelSize(), 20);
}

class DevelopmentBannerTest : public ConfigFixture {};

TEST_F(DevelopmentBannerTest, IsCutAtTheWindowsWidth) {
    init();
    QWidget page;
    page.resize(400, 100);
    // The page owns the banner as its parent and deletes it, so there is no delete here.
    auto* banner = new DevelopmentBanner(&page);
    page.show();
    QApplication::processEvents();
    EXPECT_EQ(banner->font().pixelSize(), 8);
    EXPECT_EQ(banner->pos(), QPoint(0, 0));
    EXPECT_LE(banner->width(), 400);
    // U+2026 is the ellipsis. The text itself is shortened at its end, while the start checked
    // below stays readable.
    EXPECT_TRUE(banner->text().endsWith(QChar(0x2026))) << banner->text().toStdString();
    EXPECT_TRUE(banner->text().startsWith(QStringLiteral("DEV => Version: ")));

    // Widening the page must bring the whole text back, so the banner has to shorten from the full
    // text each time and not from what it last showed. It also has to notice the resize of its
    // parent.
    page.resize(3000, 100);
    QApplication::processEvents();
    EXPECT_EQ(banner->text(), HomePage::developmentBannerText());
}
// ---- the page's questions, in the program's own dialogs ----

// What one open box showed, then the button that `press` names is pressed
// (none: the closer ends it with `forced`).
struct ShownBox {
    QString title, text, informative;
    QStringList buttons;
    // Starts as AutoText, so a PlainText seen by a test can only have been read from a real box.
    Qt::TextFormat format = Qt::AutoText;
};

// Unless `forced` is set, `press` must equal a button's text exactly. Otherwise nothing ends the
// box, since the poll has stopped by then, and run() goes on waiting.
ShownBox runPageDialog(const PageDialog& dialog, const QString& press, PageDialogs::Answer* answer,
                       std::optional<bool> forced = std::nullopt) {
    QtPageDialogs dialogs;
    PageDialogCloser closer;
    ShownBox shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // run() gives no handle to its box while it waits, so the box is looked for among the
        // application's visible top-level windows.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible()) continue;
            // Stopped before the box is answered, so that a later tick can't read or answer it a
            // second time.
            poll.stop();
            shown = {box->windowTitle(), box->text(), box->informativeText(), {}, box->textFormat()};
            for (QAbstractButton* button : box->buttons()) shown.buttons << button->text();
            // Tests whether a value was given, not the value: `forced` = false also comes in here
            // and answers no.
            if (forced) {
                emit closer.answerNow(*forced);
                return;
            }
            for (QAbstractButton* button : box->buttons())
                if (button->text() == press) button->click();
        }
    });
    // Has to be started before run(), because the lambda fires from the event loop that turns
    // while run() waits for the answer.
    poll.start(20);
    *answer = dialogs.run(dialog, closer);
    return shown;
}

class PageQuestions : public testing::Test {
protected:
    // The current locale outlives a test, so the Japanese set by one must not reach the next,
    // which expects English buttons.
    void TearDown() override { I18N::setCurrentLocale(std::nullopt); }
};

// Titled like the program's other dialogs, in its language; the page's
// address shows nowhere.
TEST_F(PageQuestions, LeavePageIsTheProgramsOwnQuestion) {
    I18N::setCurrentLocale(I18N::parseLocale(QStringLiteral("ja")));
    PageDialogs::Answer answer;
    // The query is there to be looked for: the loop below checks that neither the host nor this
    // value turns up in the title or the texts.
    const PageDialog leave{PageDialog::Kind::leave,
                           QUrl(QStringLiteral("https://app.lumora.test/app/recents?gaid=secret"))};
    ShownBox shown = runPageDialog(leave, QStringLiteral("離れる"), &answer);
    EXPECT_EQ(shown.title, QStringLiteral("Lumora"));
    EXPECT_EQ(shown.text, QStringLiteral("このページを離れますか？"));
    EXPECT_EQ(shown.informative, QStringLiteral("行った変更が保存されない可能性があります。"));
    EXPECT_EQ(shown.buttons.size(), 2);
    EXPECT_TRUE(answer.accepted);
    for (const QString& text : {shown.title, shown.text, shown.informative})
        EXPECT_FALSE(text.contains(u"lumora.test") || text.contains(u"secret")) << text.toStdString();
    // `answer` still holds true from the first run, so false here shows that the second run wrote
    // its own answer.
    shown = runPageDialog(leave, QStringLiteral("留まる"), &answer);
    EXPECT_FALSE(answer.accepted);
}

// The service speaks as the program; another site is named by its host, so
// it cannot pass its words off as the program's.
TEST_F(PageQuestions, AnotherSitesAlertIsNamedByItsHost) {
    PageDialogs::Answer answer;
    ShownBox shown = runPageDialog({PageDialog::Kind::alert, QUrl(QStringLiteral("https://app.lumora.test")),
                                    QStringLiteral("You need to allow microphone permission to use this feature.")},
                                   QStringLiteral("OK"), &answer);
    EXPECT_EQ(shown.title, QStringLiteral("Lumora"));
    EXPECT_EQ(shown.text, QStringLiteral("You need to allow microphone permission to use this feature."));
    EXPECT_EQ(shown.buttons, QStringList{QStringLiteral("OK")});
    shown = runPageDialog({PageDialog::Kind::confirm, QUrl(QStringLiteral("https://accounts.google.test")),
                           QStringLiteral("<b>Continue?</b>")},
                          QStringLiteral("Cancel"), &answer);
    EXPECT_EQ(shown.title, QStringLiteral("Lumora"));
    // Shown as it is written: the page's markup is no markup here.
    EXPECT_EQ(shown.text, QStringLiteral("accounts.google.test says\n\n<b>Continue?</b>"));
    EXPECT_TRUE(shown.informative.isEmpty());
    // text() returns the string as it was set whatever the format, so the comparison above can't
    // tell whether the tags would be rendered. With AutoText, Qt would take this string for rich
    // text; PlainText is what keeps the tags visible.
    EXPECT_EQ(shown.format, Qt::PlainText);
    EXPECT_FALSE(answer.accepted);
}

// The program's end answers for the user: "leave" for the page's question.
TEST_F(PageQuestions, TheCloserEndsTheQuestion) {
    PageDialogs::Answer answer;
    // No button is named, as the closer gives the answer. One run ends with true and the other
    // with false, so a fixed default could not pass both.
    runPageDialog({PageDialog::Kind::leave, QUrl(QStringLiteral("https://app.lumora.test"))}, QString(), &answer, true);
    EXPECT_TRUE(answer.accepted);
    runPageDialog({PageDialog::Kind::confirm, QUrl(QStringLiteral("https://app.lumora.test")), QStringLiteral("Sure?")},
                  QString(), &answer, false);
    EXPECT_FALSE(answer.accepted);
}
}  // namespace
