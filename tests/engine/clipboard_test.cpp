// The simulator's clipboard page in the real engine against the X clipboard,
// read and written by xclip as another program would: the service's page
// writes and reads text and images with no gesture and no question, and its
// copy, cut and paste events carry what the topic puts in them; a page of
// another origin writes only after a click and reads nothing.
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/web_engine_view.h"
#include "support/engine_harness.h"
#include "support/https_suite.h"
#include "support/x_desktop.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {
QByteArray tryPage() {
    QFile file(QStringLiteral(LUMORA_SOURCE_DIR "/tools/service_sim/web/try-clipboard.html"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The desktop's clipboard as xclip sees it. The engine's side answers from
// this process, so the event loop runs while xclip waits.
class XClip {
public:
    ~XClip() {
        for (auto& owner : _owners) {
            owner->kill();
            owner->waitForFinished();
        }
    }

    QByteArray read(const QString& type = QStringLiteral("UTF8_STRING")) { return XDesktop::clipboard(type); }

    // xclip owns the clipboard with these bytes until another program takes it.
    void write(const QByteArray& bytes, const QString& type) {
        auto owner = std::make_unique<QProcess>();
        owner->start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                               QStringLiteral("-t"), type, QStringLiteral("-quiet"), QStringLiteral("-i")});
        ASSERT_TRUE(owner->waitForStarted());
        owner->write(bytes);
        owner->closeWriteChannel();
        _owners.push_back(std::move(owner));
        ASSERT_TRUE(waitUntil([&] { return read(type) == bytes; }, 10s, 50ms)) << "xclip did not take the clipboard";
    }

private:
    std::vector<std::unique_ptr<QProcess>> _owners;
};

class ClipboardTest : public HttpsSuite {
protected:
    static void SetUpTestSuite() {
        startServer([](httplib::Server& routes) {
            routes.Get("/app/try/clipboard", [](const httplib::Request&, httplib::Response& res) {
                res.set_content(tryPage().toStdString(), "text/html");
            });
        });
    }

    void SetUp() override {
        HttpsSuite::SetUp();
        if (IsSkipped()) return;
        EngineHarness::initOnce();
    }

    // The page in a window with the keyboard focus, as the user has it.
    void open(const QString& host) {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = std::make_unique<MainView>(recorder, QStringLiteral("https://%1/app/try/clipboard").arg(host));
        ASSERT_TRUE(view->loaded());
        layout->addWidget(view->widget());
        window->resize(900, 600);
        window->show();
        ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        XDesktop::focus(window->winId());
        view->widget()->setFocus();
    }

    // Runs a call of window.tryClipboard and gives the log entry it added.
    json run(const QString& call) {
        const auto before = view->eval(QStringLiteral("tryClipboard.log.length"));
        const int count = before ? before->get<int>() : 0;
        view->eval(QStringLiteral("(%1, true)").arg(call));
        return entryAfter(count);
    }
    json entryAfter(int count) {
        return view->waitForValue(QStringLiteral("tryClipboard.log[%1]").arg(count)).value_or(json());
    }

    // A click on a page element where a person would click it.
    void click(const QString& id) {
        const auto box = view->eval(QStringLiteral(
            "(function (r) { return [r.left + r.width / 2, r.top + r.height / 2]; })"
            "(document.getElementById('%1').getBoundingClientRect())").arg(id));
        ASSERT_TRUE(box);
        const QPoint inView((*box)[0].get<int>(), (*box)[1].get<int>());
        XDesktop::click(view->widget()->mapToGlobal(inView));
    }

    HostRecorder recorder;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<MainView> view;
    XClip clipboard;
};

TEST_F(ClipboardTest, ServicePageWritesAndReadsTextWithNoGesture) {
    open(QStringLiteral("app.lumora.test"));
    EXPECT_EQ(run(QStringLiteral("tryClipboard.writeText('Topic \u00e9t\u00e9 \u2192 2')")), json({{"writeText", "ok"}}));
    EXPECT_EQ(QString::fromUtf8(clipboard.read()), QStringLiteral("Topic \u00e9t\u00e9 \u2192 2"));

    clipboard.write(QStringLiteral("Copied elsewhere \u00fc").toUtf8(), QStringLiteral("UTF8_STRING"));
    EXPECT_EQ(run(QStringLiteral("tryClipboard.readText()")),
              json({{"readText", QStringLiteral("Copied elsewhere \u00fc").toStdString()}}));
}

TEST_F(ClipboardTest, ServicePageWritesAndReadsPngImages) {
    open(QStringLiteral("app.lumora.test"));
    EXPECT_EQ(run(QStringLiteral("tryClipboard.writeImage()")), json({{"writeImage", "ok"}}));
    const QImage written = QImage::fromData(clipboard.read(QStringLiteral("image/png")), "PNG");
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(24, 16));
    EXPECT_EQ(written.pixelColor(0, 0), QColor(0x15, 0x65, 0xc0));
    EXPECT_EQ(written.pixelColor(23, 15), QColor(0xf5, 0x7c, 0x00));

    QImage other(5, 3, QImage::Format_RGB32);
    other.fill(QColor(0, 200, 0));
    clipboard.write(png(other), QStringLiteral("image/png"));
    EXPECT_EQ(run(QStringLiteral("tryClipboard.readImage()")),
              json::parse(R"({"readImage": {"width": 5, "height": 3, "pixel": [0, 200, 0]}})"));
}

// An editor focuses the topic the user picked from its own script; the
// events reach that topic, not the body, whether they come from the keys or
// from the page's execCommand.
TEST_F(ClipboardTest, CopyCutAndPasteEventsReachTheFocusedTopic) {
    open(QStringLiteral("app.lumora.test"));
    view->eval(QStringLiteral("document.getElementById('topic-1').focus()"));
    EXPECT_EQ(run(QStringLiteral("tryClipboard.execCommand('copy')")), json({{"event", "copy"}, {"target", "topic-1"}}));
    EXPECT_EQ(QString::fromUtf8(clipboard.read()), QStringLiteral("Plan the launch"));

    clipboard.write("Pasted topic", QStringLiteral("UTF8_STRING"));
    EXPECT_EQ(run(QStringLiteral("tryClipboard.execCommand('paste')")),
              json({{"event", "paste"}, {"target", "topic-1"}, {"text", "Pasted topic"}}));

    view->eval(QStringLiteral("document.getElementById('topic-2').focus()"));
    auto count = view->eval(QStringLiteral("tryClipboard.log.length"))->get<int>();
    XDesktop::key(window->winId(), {QStringLiteral("ctrl+x")});
    EXPECT_EQ(entryAfter(count), json({{"event", "cut"}, {"target", "topic-2"}}));
    EXPECT_EQ(QString::fromUtf8(clipboard.read()), QStringLiteral("Write the notes"));
    EXPECT_EQ(view->eval(QStringLiteral("document.getElementById('topic-2') === null")), json(true));

    view->eval(QStringLiteral("document.getElementById('topic-1').focus()"));
    count = view->eval(QStringLiteral("tryClipboard.log.length"))->get<int>();
    XDesktop::key(window->winId(), {QStringLiteral("ctrl+v")});
    EXPECT_EQ(entryAfter(count), json({{"event", "paste"}, {"target", "topic-1"}, {"text", "Write the notes"}}));

    // A selection in a text field is the field's, as before.
    view->eval(QStringLiteral("(function (f) { f.value = 'typed'; f.focus(); f.select(); })(document.getElementById('field'))"));
    count = view->eval(QStringLiteral("tryClipboard.log.length"))->get<int>();
    XDesktop::key(window->winId(), {QStringLiteral("ctrl+c")});
    EXPECT_EQ(entryAfter(count), json({{"event", "copy"}, {"target", "field"}}));
    EXPECT_EQ(QString::fromUtf8(clipboard.read()), QStringLiteral("typed"));
}

// A sign-in provider's page, the other origin the program shows, even after
// the service's page in the same view: access goes with the page.
TEST_F(ClipboardTest, PageOfAnotherOriginWritesOnlyAfterAClickAndReadsNothing) {
    open(QStringLiteral("app.lumora.test"));
    ASSERT_TRUE(view->load(QStringLiteral("https://accounts.google.test/app/try/clipboard")));
    ASSERT_EQ(view->eval(QStringLiteral("location.host")), json("accounts.google.test"));
    clipboard.write("Kept from the page", QStringLiteral("UTF8_STRING"));

    const json refused = run(QStringLiteral("tryClipboard.readText()"));
    EXPECT_EQ(refused["readText"].get<std::string>().rfind("NotAllowedError", 0), 0u) << refused.dump();
    EXPECT_NE(run(QStringLiteral("tryClipboard.readImage()"))["readImage"].get<std::string>().find("NotAllowedError"),
              std::string::npos);
    EXPECT_EQ(run(QStringLiteral("tryClipboard.execCommand('paste')")), json({{"execCommand", "paste"}, {"done", false}}));
    EXPECT_NE(run(QStringLiteral("tryClipboard.writeText('Without a click')"))["writeText"], "ok");
    EXPECT_EQ(QString::fromUtf8(clipboard.read()), QStringLiteral("Kept from the page"));

    const int count = view->eval(QStringLiteral("tryClipboard.log.length"))->get<int>();
    click(QStringLiteral("write-text"));
    EXPECT_EQ(entryAfter(count), json({{"writeText", "ok"}}));
    EXPECT_EQ(QString::fromUtf8(clipboard.read()), QStringLiteral("Written by the page"));
}
}  // namespace
