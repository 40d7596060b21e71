// Printing in the real engine, answered as a user answers the dialogs: the
// page's print() and Ctrl+P open the print preview over the window that
// asked (main window or pop-up); printing to a file writes the engine's own
// PDF, whose text is text; cancelling writes nothing; a page that takes
// Ctrl+P itself keeps it. The page is the simulator's print page.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/page_print.h"
#include "engine/web_engine_page.h"
#include "engine/web_engine_view.h"
#include "engine/web_popup_window.h"
#include "support/config_fixture.h"
#include "support/engine_harness.h"
#include "support/https_suite.h"
#include "support/x_desktop.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {
// A canvas that prints in its own way: it takes Ctrl+P.
const char* kOwnPrintPage = R"(<!doctype html><html><head><title>own print</title><script>
window.ownPrint = 0;
window.keysSeen = 0;
addEventListener('keydown', function (e) {
  keysSeen++;
  if (e.ctrlKey && e.key === 'p') { e.preventDefault(); ownPrint++; }
});
</script></head><body><canvas width="300" height="200"></canvas></body></html>)";

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitCode() != 0) return QStringLiteral("(failed)");
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Answers the next modal dialog of the given class once it shows, from the
// event loop that the dialog runs itself.
class DialogAnswer : public QObject {
public:
    DialogAnswer(const char* className, std::function<void(QWidget* dialog)> answer)
        : _className(className), _answer(std::move(answer)) {
        connect(&_poll, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->inherits(_className) || !modal->windowHandle() ||
                !modal->windowHandle()->isExposed())
                return;
            _poll.stop();
            answered = true;
            _answer(modal);
        });
        _poll.start(50);
    }
    bool answered = false;

private:
    const char* _className;
    std::function<void(QWidget* dialog)> _answer;
    QTimer _poll;
};

QToolButton* printButtonOf(QWidget* preview) {
    for (auto* button : preview->findChildren<QToolButton*>())
        if (button->defaultAction() && button->defaultAction()->text() == u"Print" && button->isVisible())
            return button;
    return nullptr;
}

// What a view's print reported: the file (empty for a printer) and whether it was written.
struct Printed {
    explicit Printed(PagePrint* print) {
        QObject::connect(print, &PagePrint::printed, print,
                         [this](const QString& file, bool ok) { results.push_back({file, ok}); });
    }
    std::vector<std::pair<QString, bool>> results;
};

void clickOn(QWidget* widget) { XDesktop::click(widget->mapToGlobal(widget->rect().center())); }

struct PrintCase {
    const char* name;
    bool fromPopup;
    bool byKey;  // Ctrl+P, else the page's own button that calls print()
};

class PagePrintTest : public HttpsSuiteOf<ConfigFixture>, public testing::WithParamInterface<PrintCase> {
protected:
    static void SetUpTestSuite() {
        startServer([](httplib::Server& routes) {
            routes.Get("/app/try/print", [](const httplib::Request&, httplib::Response& res) {
                res.set_content(EngineHarness::tryPage("print"), "text/html");
            });
            routes.Get("/own-print", [](const httplib::Request&, httplib::Response& res) {
                res.set_content(kOwnPrintPage, "text/html");
            });
        });
    }

    void TearDown() override {
        for (WebPopupWindow* popup : EngineHarness::popupWindows()) popup->close();
        waitUntil([] { return EngineHarness::popupWindows().isEmpty(); }, 2s);
        view.reset();
        window.reset();
        ConfigFixture::TearDown();
    }

    // The main view at `path` in a window, as the home page holds it, with the keyboard.
    bool open(const char* path) {
        init();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = std::make_unique<MainView>(host, QStringLiteral("https://app.lumora.test") + QString::fromUtf8(path));
        if (!view->loaded()) return false;
        layout->addWidget(view->widget());
        window->resize(1000, 700);
        return MainView::focusPage(window.get(), view->widget());
    }

    // The view the case prints from: the main view, or a pop-up it opened with the same page.
    WebEngineView* printingView() {
        if (!GetParam().fromPopup) return view->widget();
        view->eval(QStringLiteral("window.open('https://app.lumora.test/app/try/print', '_blank')"));
        if (!waitUntil([] { return EngineHarness::popupWindows().size() == 1; })) return nullptr;
        WebPopupWindow* popup = EngineHarness::popupWindows()[0];
        auto* popupView = popup->findChild<WebEngineView*>();
        if (!waitUntil([&] { return popup->title() == u"Quarterly plan"; }) || !MainView::focusPage(popup, popupView))
            return nullptr;
        return popupView;
    }

    static std::optional<json> evalIn(WebEngineView* in, const QString& expression) {
        return QCoro::waitFor(in->webPage()->evaluateJavascript(expression));
    }

    // What a user does to print: the page's button, or Ctrl+P.
    static void askToPrint(WebEngineView* in, bool byKey) {
        if (byKey) {
            XDesktop::key(in->window()->winId(), {QStringLiteral("ctrl+p")});
            return;
        }
        const auto box = evalIn(in, QStringLiteral(
            "(function () { var r = document.getElementById('print').getBoundingClientRect();"
            " return [r.left + r.width / 2, r.top + r.height / 2]; })()"));
        ASSERT_TRUE(box && box->is_array());
        XDesktop::click(in->mapToGlobal(QPoint((*box)[0].get<int>(), (*box)[1].get<int>())));
    }

    static QDialog* waitForPreview(WebEngineView* in) {
        QDialog* preview = nullptr;
        waitUntil([&] {
            preview = in->pagePrint()->dialog();
            return preview && preview->windowHandle() && preview->windowHandle()->isExposed() &&
                   printButtonOf(preview);
        }, 20s);
        return preview && preview->isVisible() ? preview : nullptr;
    }

    HostRecorder host;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<MainView> view;
    QTemporaryDir folder;
};

TEST_P(PagePrintTest, PrintedToAFileTheDialogWritesTheEnginesPdfOfThePage) {
    ASSERT_TRUE(open("/app/try/print"));
    WebEngineView* from = printingView();
    ASSERT_TRUE(from);
    Printed printed(from->pagePrint());

    askToPrint(from, GetParam().byKey);
    QDialog* preview = waitForPreview(from);
    ASSERT_TRUE(preview) << "no print preview opened";
    EXPECT_EQ(preview->parentWidget()->window(), from->window()) << "the preview belongs to the window that asked";
    EXPECT_TRUE(preview->isModal());

    // The preview's Print asks where to, in the system's print dialog: a file, by its name.
    const QString pdf = folder.filePath(QStringLiteral("plan.pdf"));
    DialogAnswer answer("QPrintDialog", [&](QWidget* dialog) {
        XDesktop::focus(dialog->winId());
        QLineEdit* file = nullptr;
        for (auto* edit : dialog->findChildren<QLineEdit*>())
            if (edit->isVisible() && edit->text().endsWith(u".pdf")) file = edit;
        ASSERT_TRUE(file) << "the dialog does not offer to print to a file";
        file->setFocus();
        XDesktop::key(dialog->winId(), {QStringLiteral("ctrl+a")});
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                     QStringLiteral("5"), pdf});
        XDesktop::key(dialog->winId(), {QStringLiteral("Return")});
    });
    clickOn(printButtonOf(preview));
    ASSERT_TRUE(waitUntil([&] { return printed.results.size() == 1; }, 30s)) << "nothing was printed";
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(printed.results[0].first, pdf);
    EXPECT_TRUE(printed.results[0].second);
    EXPECT_TRUE(waitUntil([&] { return !from->pagePrint()->dialog(); })) << "the preview stays open";

    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(u"Quarterly plan")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Faster exports to PDF and PNG")) << text.toStdString();
    EXPECT_FALSE(text.contains(u"Print or save as PDF")) << "the page's print styles apply: " << text.toStdString();
    // The engine's own PDF: text in fonts, no picture of the page.
    const QStringList images = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                   .split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(images.size(), 2) << "only the listing's header: " << images.join(u'\n').toStdString();

    const auto events = evalIn(from, QStringLiteral("printEvents"));
    ASSERT_TRUE(events && events->is_array());
    const auto seen = [&](const char* what) {
        return std::find(events->begin(), events->end(), json(what)) != events->end();
    };
    EXPECT_TRUE(seen("beforeprint") && seen("afterprint")) << events->dump();
    EXPECT_EQ(seen("print()"), !GetParam().byKey) << events->dump();
}

INSTANTIATE_TEST_SUITE_P(Table, PagePrintTest,
                         testing::Values(PrintCase{"PageButtonInTheMainWindow", false, false},
                                         PrintCase{"CtrlPInTheMainWindow", false, true},
                                         PrintCase{"CtrlPInAPopup", true, true}),
                         [](const testing::TestParamInfo<PrintCase>& info) { return std::string(info.param.name); });

class PagePrintChoices : public PagePrintTest {};

TEST_F(PagePrintChoices, CancellingEitherDialogPrintsNothing) {
    ASSERT_TRUE(open("/app/try/print"));
    Printed printed(view->widget()->pagePrint());

    askToPrint(view->widget(), true);
    QDialog* preview = waitForPreview(view->widget());
    ASSERT_TRUE(preview);
    // The system's dialog first, closed with Escape: back to the preview.
    QString proposed;
    DialogAnswer answer("QPrintDialog", [&](QWidget* dialog) {
        for (auto* edit : dialog->findChildren<QLineEdit*>())
            if (edit->isVisible() && edit->text().endsWith(u".pdf")) proposed = edit->text();
        XDesktop::key(dialog->winId(), {QStringLiteral("Escape")});
    });
    clickOn(printButtonOf(preview));
    ASSERT_TRUE(waitUntil([&] {
        QWidget* modal = QApplication::activeModalWidget();
        return answer.answered && !(modal && modal->inherits("QPrintDialog"));
    }, 20s));
    EXPECT_TRUE(proposed.endsWith(u"/Quarterly plan.pdf")) << "the page's title as the file: " << proposed.toStdString();
    // Then the preview itself, which stays open.
    runEventLoopFor(300ms);
    ASSERT_EQ(view->widget()->pagePrint()->dialog(), preview);
    XDesktop::key(preview->winId(), {QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([&] { return !view->widget()->pagePrint()->dialog(); })) << "the preview stays open";

    runEventLoopFor(500ms);
    EXPECT_TRUE(printed.results.empty());
    EXPECT_FALSE(QFile::exists(proposed)) << "a file was written";
    // And the dialog opens again.
    askToPrint(view->widget(), true);
    ASSERT_TRUE(waitForPreview(view->widget()));
    XDesktop::key(view->widget()->pagePrint()->dialog()->winId(), {QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([&] { return !view->widget()->pagePrint()->dialog(); }));
}

TEST_F(PagePrintChoices, APageThatTakesCtrlPItselfKeepsIt) {
    ASSERT_TRUE(open("/own-print"));
    // Keys sent while the page is still taking the focus may come back
    // unhandled: a harmless key until the page has seen one.
    XDesktop::click(view->widget()->mapToGlobal(QPoint(40, 40)));
    bool pageHasKeys = false;
    for (int attempt = 0; attempt < 5 && !pageHasKeys; ++attempt) {
        XDesktop::key(window->winId(), {QStringLiteral("shift")});
        pageHasKeys = waitUntil([&] { return view->eval(QStringLiteral("keysSeen > 0")) == json(true); }, 2s);
    }
    ASSERT_TRUE(pageHasKeys) << "the page never took a key";
    XDesktop::key(window->winId(), {QStringLiteral("ctrl+p")});
    ASSERT_TRUE(waitUntil([&] { return view->eval(QStringLiteral("ownPrint")) == json(1); }));
    runEventLoopFor(500ms);
    EXPECT_EQ(view->widget()->pagePrint()->dialog(), nullptr) << "the host opened its dialog for the page's key";
}
}  // namespace
