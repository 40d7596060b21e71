// A page's requests for devices in the real engine, with a fake microphone
// and camera: a service page is asked about once and the answer holds; a
// refusal still leads to the microphone notice; location is refused at once;
// an outside frame inside a service page gets nothing.
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include "base/logger_helper.h"
#include "core/config.h"
#include "home/permission_dialog.h"
#include "support/config_fixture.h"
#include "support/engine_harness.h"
#include "support/message_boxes.h"
#include "support/fake_permission_questions.h"
#include "support/https_suite.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {
// Every outcome lands in window.result; a refused microphone is logged the
// way the service's page logs it, which leads to the host's notice.
const char* kPage = R"(<!doctype html><html><head><title>permissions</title><script>
window.result = null;
window.notices = 0;
window.addEventListener('onWebViewMicrophonePermissionDenied', function () { window.notices++; });
function microphone() {
  window.result = null;
  navigator.mediaDevices.getUserMedia({ audio: true }).then(function (stream) {
    stream.getTracks().forEach(function (track) { track.stop(); });
    window.result = 'granted';
  }, function (e) {
    console.error('notallowederror: ' + e.name + ': ' + e.message + ', possibly because the user denied permission');
    window.result = e.name;
  });
}
function position() {
  window.result = null;
  navigator.geolocation.getCurrentPosition(function () { window.result = 'position'; },
                                           function (e) { window.result = 'error ' + e.code; });
}
window.addEventListener('message', function (event) { window.result = event.data; });
</script></head><body>
<iframe id="outside" allow="microphone *; camera *" src="about:blank"></iframe>
</body></html>)";

// Inside a frame of another origin: asks at once and tells its parent.
const char* kFrame = R"(<!doctype html><html><body><script>
navigator.mediaDevices.getUserMedia({ audio: true, video: true }).then(function () { parent.postMessage('granted', '*'); },
  function (e) { parent.postMessage('frame ' + e.name, '*'); });
</script></body></html>)";

class PermissionsTest : public HttpsSuiteOf<ConfigFixture> {
protected:
    static void SetUpTestSuite() {
        // A fake microphone and camera for this process's engine only; never
        // an automatic answer: the host's own dialog decides.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --use-fake-device-for-media-stream");
        startServer([](httplib::Server& routes) {
            routes.Get("/page", [](const httplib::Request&, httplib::Response& res) {
                res.set_content(kPage, "text/html");
            });
            routes.Get("/frame", [](const httplib::Request&, httplib::Response& res) {
                res.set_content(kFrame, "text/html");
            });
        });
    }

    void SetUp() override {
        HttpsSuiteOf<ConfigFixture>::SetUp();
        if (IsSkipped()) return;
        init();
    }
    void TearDown() override {
        questions.closeAll();
        view.reset();
        HttpsSuiteOf<ConfigFixture>::TearDown();
    }

    bool open(const QString& url) {
        view = std::make_unique<MainView>(host, url);
        return view->loaded() && view->eval(QStringLiteral("document.title")) == json("permissions");
    }
    // The page's outcome, once it has one.
    json outcome(std::chrono::milliseconds timeout = 10s) {
        return view->waitForValue(QStringLiteral("window.result"), timeout).value_or(json());
    }

    FakePermissionQuestions questions;
    PermissionQuestions::Registration registration{questions};
    HostRecorder host;
    std::unique_ptr<MainView> view;
};

TEST_F(PermissionsTest, ServicePageIsAskedOnceAndTheAnswerHolds) {
    ASSERT_TRUE(open(QStringLiteral("https://app.lumora.test/page")));
    view->eval(QStringLiteral("microphone()"));
    ASSERT_TRUE(waitUntil([&] { return !questions.open.empty(); })) << "nobody was asked";
    EXPECT_EQ(questions.asked[0].message, QStringLiteral("Lumora wants to use your microphone"));
    // The page waits for the user, however long they take.
    runEventLoopFor(300ms);
    EXPECT_EQ(view->eval(QStringLiteral("window.result")), std::nullopt);
    questions.answer(true);
    EXPECT_EQ(outcome(), json("granted"));

    // The next request, and the next page of the same origin, are not asked.
    view->eval(QStringLiteral("microphone()"));
    EXPECT_EQ(outcome(), json("granted"));
    ASSERT_TRUE(view->load(QStringLiteral("https://app.lumora.test/page?again")));
    view->eval(QStringLiteral("microphone()"));
    EXPECT_EQ(outcome(), json("granted"));
    EXPECT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(Config::getSitePermission(QStringLiteral("https://app.lumora.test"), QStringLiteral("microphone")),
              QStringLiteral("allow"));
}

TEST_F(PermissionsTest, ABlockedMicrophoneStillShowsTheNotice) {
    host.microphoneNotice = QStringLiteral("Allow the microphone");
    // The notice is the host's own alert, out of the page's reach.
    MessageBoxes alerts;
    ASSERT_TRUE(open(QStringLiteral("https://app.lumora.test/page")));
    view->eval(QStringLiteral("microphone()"));
    ASSERT_TRUE(waitUntil([&] { return !questions.open.empty(); })) << "nobody was asked";
    questions.answer(false);
    EXPECT_EQ(outcome(), json("NotAllowedError"));
    EXPECT_EQ(view->waitForValue(QStringLiteral("window.notices || null")), json(1));
    ASSERT_TRUE(waitUntil([&] { return !alerts.texts.empty(); })) << "no notice";
    EXPECT_EQ(alerts.texts[0], QStringLiteral("Allow the microphone"));

    // Blocked from now on, without a question; the notice comes again.
    view->eval(QStringLiteral("microphone()"));
    EXPECT_EQ(outcome(), json("NotAllowedError"));
    EXPECT_EQ(questions.asked.size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return view->eval(QStringLiteral("window.notices")) == json(2); }));
    EXPECT_TRUE(waitUntil([&] { return alerts.texts.size() == 2; }));
}

TEST_F(PermissionsTest, LocationIsRefusedAtOnce) {
    ASSERT_TRUE(open(QStringLiteral("https://app.lumora.test/page")));
    view->eval(QStringLiteral("position()"));
    // PERMISSION_DENIED, where a grant would leave the call waiting for ever.
    EXPECT_EQ(outcome(5s), json("error 1"));
    EXPECT_TRUE(questions.asked.empty());
}

TEST_F(PermissionsTest, AnOutsideFrameInAServicePageIsRefusedWithoutAsking) {
    ASSERT_TRUE(open(QStringLiteral("https://app.lumora.test/page")));
    static QTemporaryDir logs;
    if (!logger.initialised()) logger.init(logs.path());
    std::vector<QString> lines;
    logger.setEventSink([&lines](const LogEvent& event) { lines.push_back(event.message); });
    view->eval(QStringLiteral("document.getElementById('outside').src = 'https://www.outside.test/frame'"));
    EXPECT_EQ(outcome(), json("frame NotAllowedError"));
    logger.setEventSink(nullptr);
    EXPECT_TRUE(questions.asked.empty());
    // The frame's request reached the host, which refused it.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        QStringLiteral("permission refused: camera,microphone for https://www.outside.test in "
                                       "https://app.lumora.test")),
              lines.end());
}

// The program's own dialog: it returns at once, and each way of closing it
// gives its own answer.
struct DialogCase {
    const char* name;
    std::function<void(QDialog* dialog)> close;
    std::optional<bool> answer;
};

class PermissionDialogTest : public testing::TestWithParam<DialogCase> {};

void press(QDialog* dialog, Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(dialog, &event);
}

QPushButton* buttonNamed(QWidget* dialog, const QString& text) {
    for (auto* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

TEST_P(PermissionDialogTest, AnswersOnceWithoutALoopOfItsOwn) {
    PermissionDialog dialogs;
    std::vector<std::optional<bool>> answers;
    dialogs.askPermission({QStringLiteral("Lumora wants to use your microphone"), QStringLiteral("Allow"),
                           QStringLiteral("Block")},
                          [&](std::optional<bool> allowed) { answers.push_back(allowed); });
    // Back at once, with the question on screen.
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<QDialog*>(window); shown && shown->isVisible()) dialog = shown;
        return dialog != nullptr;
    }));
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Lumora"));
    GetParam().close(dialog);
    ASSERT_TRUE(waitUntil([&] { return !answers.empty(); }));
    drainEvents();
    EXPECT_EQ(answers, std::vector<std::optional<bool>>{GetParam().answer});
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PermissionDialogTest,
    testing::Values(DialogCase{"allow", [](QDialog* d) { buttonNamed(d, QStringLiteral("Allow"))->click(); }, true},
                    DialogCase{"block", [](QDialog* d) { buttonNamed(d, QStringLiteral("Block"))->click(); }, false},
                    // Return takes the default button: never an unwanted Allow.
                    DialogCase{"returnKey", [](QDialog* d) { press(d, Qt::Key_Return); }, false},
                    DialogCase{"escapeKey", [](QDialog* d) { press(d, Qt::Key_Escape); }, std::nullopt},
                    DialogCase{"closed", [](QDialog* d) { d->close(); }, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
