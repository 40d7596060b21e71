// An editor saves through the file system access API as in a browser: the
// handle a picker returns for the file the user chose may be written, on the
// service's pages only, and only that file: a folder the user picks gives
// no access to the files in it.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "engine/web_engine_view.h"
#include "support/engine_harness.h"
#include "support/https_suite.h"
#include "support/test_env.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {
// A click anywhere runs the action the test set (a picker needs a person's gesture).
const char* kEditor = R"(<!doctype html><html><head><title>Editor</title><style>
html, body { margin: 0; height: 100%; }
</style><script>
async function write(handle, text) {
  const writable = await handle.createWritable();
  await writable.write(text);
  await writable.close();
}
const actions = {
  save: async () => {
    const handle = await showSaveFilePicker({ suggestedName: '../../outside/map.txt' });
    await write(handle, 'saved by the page');
    return handle.name;
  },
  reopen: async () => {
    const [handle] = await showOpenFilePicker();
    const text = await (await handle.getFile()).text();
    await write(handle, text + ' and written back');
    return text;
  },
  folder: async () => {
    const folder = await showDirectoryPicker();
    const handle = await folder.getFileHandle('made.txt', { create: true });
    await write(handle, 'made by the page');
    return handle.name;
  }
};
addEventListener('click', () => {
  const action = actions[window.pending];
  window.pending = null;
  if (action) action().then((value) => { window.result = { ok: true, value: value }; },
                            (error) => { window.result = { ok: false, error: error.name }; });
});
</script></head><body></body></html>)";

class FileSystemAccessTest : public HttpsSuite {
protected:
    static void SetUpTestSuite() {
        startServer([](httplib::Server& routes) {
            routes.Get("/editor", [](const httplib::Request&, httplib::Response& res) { res.set_content(kEditor, "text/html"); });
        });
    }

    // Runs `action` in the page with a click, answering its dialog with
    // `chosen` (none: cancelled); the page's result.
    json run(MainView& view, const char* action, std::optional<QString> chosen) {
        view.eval(QStringLiteral("window.result = null, window.pending = '%1'").arg(QLatin1String(action)));
        _chosen = std::move(chosen);
        proposed.clear();
        // The engine takes the toolkit's own mouse events as a person's.
        // The first click may go to the view's focus alone: again until the page took it.
        QWidget* input = view.widget()->focusProxy() ? view.widget()->focusProxy() : view.widget();
        waitUntil([&] {
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent event(type, QPointF(200, 200), input->mapToGlobal(QPointF(200, 200)), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(input, &event);
            }
            return waitUntil([&] { return view.eval(QStringLiteral("window.pending === null")) == json(true); }, 1s);
        }, 10s);
        return view.waitForValue(QStringLiteral("window.result"), 20s).value_or(json());
    }

    void SetUp() override {
        HttpsSuite::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)));
        // Every file dialog of the page is answered, also one that comes late.
        _answer.setInterval(50);
        QObject::connect(&_answer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->property("answered").toBool()) return;
            dialog->setProperty("answered", true);
            proposed = dialog->selectedFiles().value(0);
            if (!_chosen) return dialog->reject();
            dialog->selectFile(*_chosen);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        _answer.start();
    }

    HostRecorder host;
    QTemporaryDir folder;
    QString proposed;  // what the dialog showed when it opened

private:
    QTimer _answer;
    std::optional<QString> _chosen;
};

TEST_F(FileSystemAccessTest, TheServicesPageWritesTheFileTheUserChose) {
    MainView view(host, QStringLiteral("https://app.lumora.test/editor"));
    ASSERT_TRUE(view.loaded());
    const QString file = folder.filePath(QStringLiteral("chosen.txt"));
    EXPECT_EQ(run(view, "save", file), json({{"ok", true}, {"value", "chosen.txt"}}));
    EXPECT_EQ(TestEnv::readFile(file), QByteArray("saved by the page"));
    // The dialog proposed a plain name made of the page's, in the Downloads folder.
    EXPECT_EQ(QFileInfo(proposed).absolutePath().toStdString(),
              QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdString());
    EXPECT_TRUE(QFileInfo(proposed).fileName().endsWith(QStringLiteral("map.txt"))) << proposed.toStdString();

    // A file it opens, read and written back.
    EXPECT_EQ(run(view, "reopen", file), json({{"ok", true}, {"value", "saved by the page"}}));
    EXPECT_EQ(TestEnv::readFile(file), QByteArray("saved by the page and written back"));

    // Cancelled: nothing.
    EXPECT_EQ(run(view, "save", std::nullopt), json({{"ok", false}, {"error", "AbortError"}}));
}

TEST_F(FileSystemAccessTest, AFolderGivesNoAccessToItsFiles) {
    MainView view(host, QStringLiteral("https://app.lumora.test/editor"));
    ASSERT_TRUE(view.loaded());
    const json result = run(view, "folder", folder.path());
    EXPECT_EQ(result.value("ok", true), false) << result;
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("made.txt"))));
}

TEST_F(FileSystemAccessTest, AnotherSitesPageWritesNothing) {
    // A sign-in provider's page, which the main view shows too.
    MainView view(host, QStringLiteral("https://accounts.google.test/editor"));
    ASSERT_TRUE(view.loaded());
    const QString file = folder.filePath(QStringLiteral("chosen.txt"));
    EXPECT_EQ(run(view, "save", file), json({{"ok", false}, {"error", "NotAllowedError"}}));
    EXPECT_EQ(TestEnv::readFile(file), QByteArray());
}

}  // namespace
