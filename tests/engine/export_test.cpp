// Exports in the real engine, from the page's link click to the file on disk:
// the exact bytes for every size, the progress window and its Cancel, a full
// disk, a read-only folder, a folder removed mid-export, two exports at once
// (one of them still in its save dialog), names at the file-name limit, and
// files the page links to.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <utility>
#include <memory>
#include <thread>

#include <unistd.h>

#include "home/controller.h"
#include "home/export_files.h"
#include "home/exports.h"
#include "home/qt_dialogs.h"
#include "support/engine_harness.h"
#include "support/https_suite.h"
#include "support/scoped_env.h"
#include "support/test_env.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {
// blobOf(n) makes the same n bytes as expectedBytes(n).
const std::string kPage = std::string("<!doctype html><html><head><title>Lumora exports</title><script>\n") +
                          EngineHarness::kSaveFunction + R"(function blobOf(size, type) {
  var bytes = new Uint8Array(size);
  for (var i = 0; i < size; i++) bytes[i] = (i * 7 + (i >> 12)) & 255;
  return URL.createObjectURL(new Blob([bytes], {type: type || 'application/octet-stream'}));
}
// One chunk of 1 MB, repeated: large exports without as much page memory.
function chunkedBlob(megabytes) {
  var chunk = new Uint8Array(1024 * 1024);
  for (var i = 0; i < chunk.length; i++) chunk[i] = (i * 7) & 255;
  return URL.createObjectURL(new Blob(new Array(megabytes).fill(chunk), {type: 'application/octet-stream'}));
}
</script></head><body><p>Lumora</p></body></html>)";

// The byte at i is i * 7 plus the number of its 4096-byte block, modulo 256. The first part alone
// repeats every 256 bytes; the block number shifts it, so byte 0 is 0 and byte 4096 is 1 (28672 +
// 1, modulo 256). A block lost or swapped within a megabyte therefore changes the comparison.
QByteArray expectedBytes(qsizetype size) {
    // The array starts without a value, which is fine because the loop writes each index from 0 to
    // size - 1; size 0 gives an empty array.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = char((i * 7 + (i >> 12)) & 255);
    return bytes;
}

// The C++ twin of the page's chunkedBlob(n); the two formulas must change together. There is no
// block shift here, so the pattern repeats every 256 bytes and one chunk joins the next without a
// seam.
QByteArray chunkedBytes(int megabytes) {
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < chunk.size(); ++i) chunk[i] = char((i * 7) & 255);
    return chunk.repeated(megabytes);
}

// A name that climbs one folder up. Taken literally from the Downloads folder inside the test's
// folder, it would land in the test folder's own .config/autostart, which is where the test looks
// for a stray file. The /autostart route spells the same name in its header.
const QString kAutostart = QStringLiteral("../.config/autostart/x.desktop");

// The server holds a linked file at half of this, 2 MB, and the progress test waits for the label
// "2.0 MB of 4.0 MB"; a change here changes that text too.
constexpr qsizetype kSlowFileBytes = 4 * 1024 * 1024;

// The save dialog answers with the next queued path (or takes the proposed
// name in `proposedIn`); errors are recorded. Progress windows are the real
// ones. `whileOpen` runs once inside the next dialog, as the user takes their time.
class TestDialogs : public QtHomeDialogs {
public:
    // Records what was proposed, runs the hook, then picks an answer: a queued path wins, then the
    // proposed name in the folder given, then the proposed name in proposedIn. With none of these
    // it returns nullopt, which stands for a cancelled dialog.
    std::optional<QString> askSavePath(const QString& folder, const QString& proposed) override {
        proposedFolders << folder;
        proposedNames << proposed;
        // The hook is emptied before it is called. It may run the event loop, and a second dialog
        // opened from there must not run it again. The queue is read only afterwards, so the
        // answer is chosen once the hook has returned.
        if (auto open = std::exchange(whileOpen, nullptr)) open();
        if (paths.empty() && takeProposed) return QDir(folder).filePath(proposed);
        if (paths.empty() && !proposedIn.isEmpty()) return QDir(proposedIn).filePath(proposed);
        if (paths.empty()) return std::nullopt;
        const QString path = paths.front();
        paths.pop_front();
        return path;
    }
    // Message and detail are joined with a bar so that a test can compare both as one string, or
    // only the part before the bar.
    void showError(const QString& message, const QString& detail) override { errors << message + u'|' + detail; }

    // One path is used up per dialog, front first, so the order here must match the order in which
    // the exports ask.
    std::deque<QString> paths;
    // Used only when no path is queued and takeProposed is false; the folder the program proposed
    // is then ignored in favour of this one.
    QString proposedIn;
    // Enter on what the dialog shows: the proposed name where it starts.
    bool takeProposed = false;
    std::function<void()> whileOpen;
    // Grows by one entry per dialog, cancelled ones included, in step with proposedNames: the same
    // index is the same dialog.
    QStringList proposedFolders;
    QStringList proposedNames;
    QStringList errors;
};

// Finds the windows through the application's list of top-level widgets, so the tests need no
// access to the exports. Hidden dialogs don't count. The pointers are not owned and the list has
// no promised order; ask again after the event loop has run.
QList<QProgressDialog*> progressWindows() {
    QList<QProgressDialog*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QProgressDialog*>(widget); dialog && dialog->isVisible()) windows << dialog;
    return windows;
}

// Hidden files are listed as well, so a leftover whose name starts with a dot shows up. Subfolders
// are left out, and the order by name lets tests compare with a fixed list.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives false when mount can't be started, doesn't finish in time or ends with an error, as it
// does without the right to mount. The folder is created first and stays in either case; the
// read-only test relies on that when it goes on without a mount.
bool mountTmpfs(const QString& path, const QString& options) {
    QDir().mkpath(path);
    QProcess mount;
    mount.setProcessChannelMode(QProcess::MergedChannels);
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), options,
                                          QStringLiteral("lumora-test"), path});
    return mount.waitForFinished() && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
}

// Waits for umount to end, so the mount is released before the temporary folder around it is
// deleted. The exit code is not looked at.
void unmount(const QString& path) {
    QProcess::execute(QStringLiteral("umount"), {path});
}

// Joins the real parts into one path: a click in the page reaches the view, the view calls the
// host's callbacks, these hand the download to the controller's exports, and the exports ask
// TestDialogs where to save. The callbacks hold this fixture, so the view has to go before the
// controller.
class ExportTest : public HttpsSuite {
protected:
    static void SetUpTestSuite() { startServer(addRoutes); }
    static void addRoutes(httplib::Server& routes) {
        routes.Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kPage, "text/html");
        });
        // A second page on the same host, for the test that leaves the first one during an export.
        routes.Get("/other", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<!doctype html><title>other</title>", "text/html");
        });
        routes.Get("/autostart", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Disposition", "attachment; filename=\"../.config/autostart/x.desktop\"");
            res.set_content("[Desktop Entry]\nExec=page-chosen\n", "application/octet-stream");
        });
        // A file the page links to, sent half at once and the rest when the
        // test releases it.
        routes.Get(R"(/files/([\w.]+))", [](const httplib::Request& req, httplib::Response& res) {
            // The name comes from the address, so /files/a.pdf is offered as a.pdf. The pattern
            // admits only word characters and dots, so neither a quote nor a slash can get into
            // the header.
            res.set_header("Content-Disposition", "attachment; filename=\"" + req.matches[1].str() + "\"");
            // The full length is announced at the start, which lets the progress window show a
            // total. The provider is called again with the new offset until all bytes are sent,
            // and it runs on a server thread.
            res.set_content_provider(
                kSlowFileBytes, "application/pdf", [](size_t offset, size_t length, httplib::DataSink& sink) {
                    // Writes are at most 64 KB, so 32 of them reach 2 MB exactly and the wait
                    // begins there. Returning true without writing keeps the connection open, and
                    // the provider is called again with the same offset.
                    if (offset >= kSlowFileBytes / 2 && !released) {
                        // The pause keeps the server thread from spinning while it waits for the
                        // release.
                        std::this_thread::sleep_for(10ms);
                        return true;
                    }
                    // Built once, on the first call, and shared by all downloads; the language
                    // makes this first initialisation sound even when two server threads arrive
                    // together.
                    static const QByteArray all = expectedBytes(kSlowFileBytes);
                    const size_t size = std::min<size_t>(length, 64 * 1024);
                    return sink.write(all.constData() + offset, size);
                });
        });
    }
    // Releases first: a provider still waiting at the half would otherwise hold its server thread
    // while the base class tears down.
    static void TearDownTestSuite() {
        released = true;
        HttpsSuite::TearDownTestSuite();
    }

    void SetUp() override {
        HttpsSuite::SetUp();
        // The base class may have skipped the test; nothing below is then created, and TearDown
        // copes with an empty view.
        if (IsSkipped()) return;
        // The flag is shared by the whole suite and the last TearDown left it true. Without this
        // line a linked file would run through without stopping at the half.
        released = false;
        // Shared with the controller, so the tests can queue answers and read the records while
        // the controller uses the same object.
        dialogs = std::make_shared<TestDialogs>();
        home = std::make_unique<HomePageController>(dialogs);
        // The callbacks are set before the view exists, so no download can come up without them.
        // This one takes downloads the engine offers, whether from a blob, a data address or the
        // server.
        host.saveDownload = [this](FileDownload& download, std::optional<QString> name, std::optional<QString> ext) {
            home->exports().onWebViewSaveDownload(download, std::move(name), std::move(ext));
        };
        host.downloadFailed = [this](const QString& reason) { home->exports().onWebViewDownloadFailed(reason); };
        // The road for bytes that the page hands over through its own function instead of a
        // download; the result goes back to the caller.
        host.downloadFile = [this](QByteArray bytes, std::optional<QString> name, std::optional<QString> ext) {
            return home->exports().onWebViewDownloadFile(std::move(bytes), std::move(name), std::move(ext));
        };
        view = std::make_unique<MainView>(host, QStringLiteral("https://app.lumora.test/page"));
        // The title is checked as well as the load, since an error page can load too. A fatal
        // failure in SetUp keeps the test body from running, while TearDown still runs.
        if (!view->loaded() || view->eval(QStringLiteral("document.title")) != json("Lumora exports"))
            GTEST_FAIL() << "the page did not load";
    }
    void TearDown() override {
        // The order matters: held transfers are let go, then the view is destroyed while the
        // controller its callbacks use is still alive.
        released = true;
        view.reset();
        // Progress windows are counted across the whole application, so one left open would be
        // counted by the next test. The result is ignored: after 5 seconds the teardown goes on
        // regardless.
        waitUntil([] { return progressWindows().isEmpty(); }, 5s);
    }

    QString target(const QString& name) const { return folder.filePath(name); }

    // Static because the routes outlive a single test, atomic because server threads read it while
    // the test's thread writes it.
    static inline std::atomic<bool> released{false};
    // A new folder for each test, deleted with its contents. As the first member it is destroyed
    // last, after the view and the controller that may still have files in it.
    QTemporaryDir folder;
    HostRecorder host;
    std::shared_ptr<TestDialogs> dialogs;
    std::unique_ptr<HomePageController> home;
    std::unique_ptr<MainView> view;
};

class BlobSizes : public ExportTest, public testing::WithParamInterface<qsizetype> {};

// The file is read as soon as it exists, with no wait for its size, so the test also demands that
// the chosen name appears only once the content is whole.
TEST_P(BlobSizes, BytesOnDiskEqualThePageBlob) {
    const qsizetype size = GetParam();
    dialogs->paths.push_back(target(QStringLiteral("export.bin")));
    view->eval(QStringLiteral("save(blobOf(%1), 'export.bin')").arg(size));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(target(QStringLiteral("export.bin"))); }, 30s));
    EXPECT_THAT(dialogs->proposedNames, ElementsAre(QStringLiteral("export.bin")));
    EXPECT_EQ(TestEnv::readFile(target(QStringLiteral("export.bin"))), expectedBytes(size));
    // The exact list shows that no temporary file stays beside the export.
    EXPECT_THAT(entries(folder.path()), ElementsAre(QStringLiteral("export.bin")));
    EXPECT_THAT(dialogs->errors, IsEmpty());
}

// The empty blob and the single byte are the lower edge; 1 MB and one byte more lie on both sides
// of a round size, and 20 MB needs many pieces. The test names carry the number, such as
// 1048577Bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, BlobSizes,
                         testing::Values(qsizetype(0), qsizetype(1), qsizetype(1024 * 1024), qsizetype(1024 * 1024 + 1),
                                         qsizetype(20 * 1024 * 1024)),
                         [](const auto& info) { return std::to_string(info.param) + "Bytes"; });

TEST_F(ExportTest, BlobNamedByThePageReplacesTheChosenFileAndThePageStays) {
    TestEnv::writeFile(target(QStringLiteral("plan.csv")), "old plan");
    dialogs->paths.push_back(target(QStringLiteral("plan.csv")));
    view->eval(QStringLiteral("save(blobOf(300, 'text/csv'), 'plan.csv')"));
    // Waits for the size, not for the file: the old one is already there with 8 bytes, and a check
    // for existence would pass at once.
    ASSERT_TRUE(waitUntil([&] { return TestEnv::readFile(target(QStringLiteral("plan.csv"))).size() == 300; }, 15s));
    EXPECT_EQ(TestEnv::readFile(target(QStringLiteral("plan.csv"))), expectedBytes(300));
    EXPECT_THAT(dialogs->proposedNames, ElementsAre(QStringLiteral("plan.csv")));
    // A click on a download link must not take the page to the blob's address.
    EXPECT_EQ(view->eval(QStringLiteral("location.pathname")), json("/page"));
    // The page's own bridge function was not needed.
    EXPECT_THAT(host.downloads, IsEmpty());
}

TEST_F(ExportTest, BlobRevokedRightAfterTheClickIsStillSavedWhole) {
    dialogs->paths.push_back(target(QStringLiteral("map.bin")));
    // Creating, clicking and revoking happen in one script call, so the page gives up the address
    // before it returns to its event loop.
    view->eval(QStringLiteral("(function () { var url = blobOf(5 * 1024 * 1024); save(url, 'map.bin');"
                              " URL.revokeObjectURL(url); })()"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(target(QStringLiteral("map.bin"))); }, 15s));
    EXPECT_EQ(TestEnv::readFile(target(QStringLiteral("map.bin"))), expectedBytes(5 * 1024 * 1024));
}

TEST_F(ExportTest, CancelledSaveDialogSavesNothing) {
    // No path is queued, so the dialog answers as cancelled.
    view->eval(QStringLiteral("save(blobOf(10), 'map.bin')"));
    ASSERT_TRUE(waitUntil([&] { return !dialogs->proposedNames.isEmpty(); }));
    // Nothing signals that a file was not written, so the test gives a late write some time to
    // show itself.
    runEventLoopFor(300ms);
    EXPECT_THAT(entries(folder.path()), IsEmpty());
    EXPECT_THAT(dialogs->errors, IsEmpty());
}

TEST_F(ExportTest, LinkedFileAsksWhereAndShowsProgressThatCancelsCleanly) {
    TestEnv::writeFile(target(QStringLiteral("report.pdf")), "the old report");
    dialogs->paths.push_back(target(QStringLiteral("report.pdf")));
    view->eval(QStringLiteral("save('/files/report.pdf')"));
    ASSERT_TRUE(waitUntil([] { return progressWindows().size() == 1; }));
    EXPECT_THAT(dialogs->proposedNames, ElementsAre(QStringLiteral("report.pdf")));
    QProgressDialog* window = progressWindows()[0];
    // The window must not block the program while the export runs.
    EXPECT_FALSE(window->isModal());
    EXPECT_TRUE(window->labelText().contains(QStringLiteral("report.pdf")));
    ASSERT_TRUE(waitUntil([&] { return window->labelText().contains(QStringLiteral("2.0 MB of 4.0 MB")); }))
        << window->labelText().toStdString();
    // Half written: under the chosen name there is still the old file, as
    // there would be if the program ended now, and nothing beside it.
    EXPECT_EQ(TestEnv::readFile(target(QStringLiteral("report.pdf"))), "the old report");
    EXPECT_THAT(entries(folder.path()), ElementsAre(QStringLiteral("report.pdf")));

    // The dialog's button is found by type, because QProgressDialog has no accessor for it. The
    // click takes the same road as a user's.
    auto* cancel = window->findChild<QPushButton*>();
    ASSERT_TRUE(cancel);
    cancel->click();
    // The window may be deleted from here on, so its pointer is not used again.
    ASSERT_TRUE(waitUntil([] { return progressWindows().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return entries(folder.path()).size() == 1; }));
    EXPECT_THAT(entries(folder.path()), ElementsAre(QStringLiteral("report.pdf")));
    EXPECT_EQ(TestEnv::readFile(target(QStringLiteral("report.pdf"))), "the old report");
    // Leaves time for a late error message: cancelling is the user's choice and must not be
    // reported as a failure.
    runEventLoopFor(200ms);
    EXPECT_THAT(dialogs->errors, IsEmpty());
}

TEST_F(ExportTest, TwoExportsAtOnceEachShowTheirProgressAndBothComplete) {
    // The queue fits only if the dialogs come in this order, which is why the test waits for each
    // progress window before it starts the next export.
    dialogs->paths = {target(QStringLiteral("a.pdf")), target(QStringLiteral("b.pdf")), target(QStringLiteral("c.bin"))};
    view->eval(QStringLiteral("save('/files/a.pdf')"));
    ASSERT_TRUE(waitUntil([] { return progressWindows().size() == 1; }));
    view->eval(QStringLiteral("save('/files/b.pdf')"));
    ASSERT_TRUE(waitUntil([] { return progressWindows().size() == 2; }));
    QStringList labels;
    // Only the first line of the label is compared; the rest changes as bytes arrive. The list is
    // sorted because the windows come in no fixed order.
    for (QProgressDialog* window : progressWindows()) labels << window->labelText().section(u'\n', 0, 0);
    labels.sort();
    EXPECT_THAT(labels, ElementsAre(QStringLiteral("Saving a.pdf"), QStringLiteral("Saving b.pdf")));
    // Two windows at the same spot would hide one another.
    EXPECT_NE(progressWindows()[0]->pos(), progressWindows()[1]->pos());

    // A quick one finishes while both wait.
    view->eval(QStringLiteral("save(blobOf(1000), 'c.bin')"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(target(QStringLiteral("c.bin"))); }));
    EXPECT_EQ(TestEnv::readFile(target(QStringLiteral("c.bin"))), expectedBytes(1000));
    // Shows that the small export did not have to wait for the large ones: the server still holds
    // both at the half.
    EXPECT_FALSE(QFile::exists(target(QStringLiteral("a.pdf"))));

    released = true;
    ASSERT_TRUE(waitUntil([&] {
        return QFile::exists(target(QStringLiteral("a.pdf"))) && QFile::exists(target(QStringLiteral("b.pdf")));
    }, 20s));
    EXPECT_EQ(TestEnv::readFile(target(QStringLiteral("a.pdf"))), expectedBytes(kSlowFileBytes));
    EXPECT_EQ(TestEnv::readFile(target(QStringLiteral("b.pdf"))), expectedBytes(kSlowFileBytes));
    EXPECT_TRUE(waitUntil([] { return progressWindows().isEmpty(); }));
    EXPECT_THAT(entries(folder.path()),
                ElementsAre(QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), QStringLiteral("c.bin")));
}

TEST_F(ExportTest, OpenSaveDialogLeavesTheOtherExportRunning) {
    dialogs->paths = {target(QStringLiteral("a.pdf")), target(QStringLiteral("c.bin"))};
    view->eval(QStringLiteral("save('/files/a.pdf')"));
    ASSERT_TRUE(waitUntil([] { return progressWindows().size() == 1; }));
    // The second export's dialog stays open until the first is on disk.
    bool firstDoneWhileOpen = false;
    // Set only after the first export has its progress window, so that its own dialog, already
    // answered, can't use up the hook. The second dialog is the next one to open.
    dialogs->whileOpen = [&] {
        released = true;
        // This wait runs the event loop inside the open dialog, so the first export can go on only
        // if nothing in the program is blocked by that dialog. Its 20 seconds fit within the 40
        // the test allows for c.bin.
        firstDoneWhileOpen = waitUntil([&] { return QFile::exists(target(QStringLiteral("a.pdf"))); }, 20s);
    };
    view->eval(QStringLiteral("save(blobOf(1000), 'c.bin')"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(target(QStringLiteral("c.bin"))); }, 40s));
    EXPECT_TRUE(firstDoneWhileOpen) << "the first export stood still while the second dialog was open";
    EXPECT_EQ(TestEnv::readFile(target(QStringLiteral("a.pdf"))), expectedBytes(kSlowFileBytes));
    EXPECT_EQ(TestEnv::readFile(target(QStringLiteral("c.bin"))), expectedBytes(1000));
    EXPECT_THAT(dialogs->errors, IsEmpty());
}

TEST_F(ExportTest, FolderRemovedMidExportLeavesNoFileAndSaysWhy) {
    // A subfolder, so that it can be removed while the test's own folder stays.
    const QString chosenFolder = folder.filePath(QStringLiteral("Maps"));
    ASSERT_TRUE(QDir().mkpath(chosenFolder));
    const QString path = QDir(chosenFolder).filePath(QStringLiteral("report.pdf"));
    dialogs->paths.push_back(path);
    view->eval(QStringLiteral("save('/files/report.pdf')"));
    ASSERT_TRUE(waitUntil([] { return progressWindows().size() == 1; }));
    // The server holds the second half at this moment, so the folder vanishes after the user chose
    // it and before the file can be finished.
    ASSERT_TRUE(QDir(chosenFolder).removeRecursively());
    released = true;
    ASSERT_TRUE(waitUntil([&] { return !dialogs->errors.isEmpty(); }, 20s));
    // The detail names the folder, not the file.
    EXPECT_EQ(dialogs->errors[0], QStringLiteral("The file could not be saved.|The folder %1 does not exist.").arg(chosenFolder));
    runEventLoopFor(200ms);
    EXPECT_FALSE(QFile::exists(path));
}

// One row of the table: the test's name, the name the page gives, and the blob's media type.
struct LongExport {
    const char* name;
    QString pageName;
    const char* type;
};

class LongNames : public ExportTest, public testing::WithParamInterface<LongExport> {};

// The proposed name is taken as it stands.
TEST_P(LongNames, AreProposedToFitAndSavedWhole) {
    dialogs->proposedIn = folder.path();
    const std::string name = GetParam().pageName.toStdString();
    // dump() turns the name into a quoted JavaScript string, hence no quotes around %2. Both
    // values go into one arg call, so a percent sign in the first can't be mistaken for a place to
    // fill.
    view->eval(QStringLiteral("save(blobOf(5000, '%1'), %2)")
                   .arg(QString::fromLatin1(GetParam().type), QString::fromStdString(json(name).dump())));
    // An error ends the wait as well, so a refused name fails at once instead of after 20 seconds.
    ASSERT_TRUE(waitUntil([&] { return !entries(folder.path()).isEmpty() || !dialogs->errors.isEmpty(); }, 20s));
    runEventLoopFor(200ms);
    EXPECT_THAT(dialogs->errors, IsEmpty());
    ASSERT_EQ(dialogs->proposedNames.size(), 1);
    const QString proposed = dialogs->proposedNames[0];
    // The limit counts encoded bytes, not characters. 246 leaves room for the 9 bytes of
    // ".download" within the 255 that Linux file systems commonly allow.
    EXPECT_LE(QFile::encodeName(proposed).size(), 246);
    // The name may be cut only at the end of its base: the suffix stays, and what is left of the
    // base must be the beginning of the page's name.
    EXPECT_EQ(QFileInfo(proposed).suffix(), QFileInfo(GetParam().pageName).suffix());
    EXPECT_TRUE(GetParam().pageName.startsWith(QFileInfo(proposed).completeBaseName()));
    EXPECT_THAT(entries(folder.path()), ElementsAre(proposed));
    EXPECT_EQ(TestEnv::readFile(folder.filePath(proposed)), expectedBytes(5000));
}

// In UTF-8 each name exceeds 246 bytes: the Chinese one has 82 characters of 3 bytes plus ".md",
// 249 in all; the Japanese one 84 of 3 plus ".png", 256; the plain one 252 plus 4, also 256. The
// first would fit 255 and is too long only with the temporary suffix.
INSTANTIATE_TEST_SUITE_P(
    Names, LongNames,
    testing::Values(LongExport{"Chinese", QString::fromUtf8("思维导图").repeated(20) + QStringLiteral("导图.md"), "text/markdown"},
                    LongExport{"Japanese", QString::fromUtf8("マインドマップ").repeated(12) + QStringLiteral(".png"), "image/png"},
                    LongExport{"Ascii", QStringLiteral("m").repeated(252) + QStringLiteral(".txt"), "text/plain"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExportTest, NameTypedToTheLimitIsSavedAndOneBeyondIsRefusedPlainly) {
    // 84 characters of 3 bytes plus ".md" make exactly 255 bytes; one more character makes 258. A
    // name the user typed is not shortened: it is saved as it stands or refused.
    const QString atLimit = QString::fromUtf8("图").repeated(84) + QStringLiteral(".md");
    const QString beyond = QString::fromUtf8("图").repeated(85) + QStringLiteral(".md");
    dialogs->paths = {target(atLimit), target(beyond)};
    view->eval(QStringLiteral("save(blobOf(3000, 'text/markdown'), 'map.md')"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(target(atLimit)); }, 20s));
    EXPECT_EQ(TestEnv::readFile(target(atLimit)), expectedBytes(3000));
    view->eval(QStringLiteral("save(blobOf(3000, 'text/markdown'), 'map.md')"));
    ASSERT_TRUE(waitUntil([&] { return !dialogs->errors.isEmpty(); }, 20s));
    EXPECT_EQ(dialogs->errors[0].toStdString(),
              "The file could not be saved.|The file name is too long. Please choose a shorter name.");
    // The refused export leaves nothing behind, not even under a shortened name.
    EXPECT_THAT(entries(folder.path()), ElementsAre(atLimit));
}

TEST_F(ExportTest, PageNavigatingAwayMidExportStillGetsTheWholeFile) {
    dialogs->paths.push_back(target(QStringLiteral("report.pdf")));
    view->eval(QStringLiteral("save('/files/report.pdf')"));
    ASSERT_TRUE(waitUntil([] { return progressWindows().size() == 1; }));
    // The page that started the export is gone before the second half is released, so the file can
    // be completed only if the download doesn't depend on its page.
    ASSERT_TRUE(view->load(QStringLiteral("https://app.lumora.test/other")));
    released = true;
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(target(QStringLiteral("report.pdf"))); }, 20s));
    EXPECT_EQ(TestEnv::readFile(target(QStringLiteral("report.pdf"))), expectedBytes(kSlowFileBytes));
    EXPECT_THAT(dialogs->errors, IsEmpty());
}

// A page names a file in another folder, by each road a name arrives: the
// dialog starts in the user's Downloads folder with a plain name, and Enter
// saves it there.
struct HostileName {
    const char* name;
    const char* script;  // %1: the name, as a JavaScript string
    // The name the dialog must propose, which is also the name of the file on disk.
    const char* proposed;
};

class HostileNames : public ExportTest, public testing::WithParamInterface<HostileName> {
protected:
    // The folders and the variable are prepared before the base SetUp, which creates the
    // controller and the view; these must already find the changed Downloads folder.
    void SetUp() override {
        // The user's Downloads folder, as the desktop names it.
        const QString config = folder.filePath(QStringLiteral("config"));
        QDir().mkpath(config);
        QDir().mkpath(downloads());
        TestEnv::writeFile(QDir(config).filePath(QStringLiteral("user-dirs.dirs")),
                           "XDG_DOWNLOAD_DIR=\"" + downloads().toUtf8() + "\"\n");
        configHome.set("XDG_CONFIG_HOME", config.toUtf8());
        ExportTest::SetUp();
    }
    QString downloads() const { return folder.filePath(QStringLiteral("Downloads")); }
    ScopedEnv configHome;
};

TEST_P(HostileNames, LandInDownloadsUnderAPlainName) {
    // Checked first because the test accepts the proposed folder: without the redirection, the
    // file would go to the real Downloads folder of whoever runs the tests.
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), downloads());
    dialogs->takeProposed = true;
    // Rows without %1 bring their own name; arg then leaves the script as it is and only prints a
    // warning.
    view->eval(QString::fromLatin1(GetParam().script).arg(QString::fromStdString(json(kAutostart.toStdString()).dump())));
    ASSERT_TRUE(waitUntil([&] { return !entries(downloads()).isEmpty() || !dialogs->errors.isEmpty(); }, 20s));
    runEventLoopFor(200ms);
    EXPECT_THAT(dialogs->proposedFolders, ElementsAre(downloads()));
    EXPECT_THAT(dialogs->proposedNames, ElementsAre(QString::fromLatin1(GetParam().proposed)));
    EXPECT_THAT(entries(downloads()), ElementsAre(QString::fromLatin1(GetParam().proposed)));
    // The two places the climbing name could reach: relative to the test's Downloads folder, and
    // in the real home folder.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral(".config/autostart/x.desktop"))));
    EXPECT_FALSE(QFileInfo::exists(QDir::home().filePath(QStringLiteral(".config/autostart/x.desktop"))));
    EXPECT_THAT(dialogs->errors, IsEmpty());
}

// A desktop whose Downloads folder is gone: the dialog starts at home, not
// in the program's working folder.
class MissingDownloads : public ExportTest {
protected:
    // The configuration names a folder that is never created; the rest is as in the other
    // Downloads tests.
    void SetUp() override {
        const QString config = folder.filePath(QStringLiteral("config"));
        QDir().mkpath(config);
        TestEnv::writeFile(QDir(config).filePath(QStringLiteral("user-dirs.dirs")),
                           "XDG_DOWNLOAD_DIR=\"" + folder.filePath(QStringLiteral("gone")).toUtf8() + "\"\n");
        configHome.set("XDG_CONFIG_HOME", config.toUtf8());
        ExportTest::SetUp();
    }
    ScopedEnv configHome;
};

TEST_F(MissingDownloads, TheDialogStartsAtHome) {
    // No answer is queued, so the dialog is cancelled and nothing is written to the real home
    // folder.
    view->eval(QStringLiteral("save(blobOf(10), 'map.bin')"));
    ASSERT_TRUE(waitUntil([&] { return !dialogs->proposedFolders.isEmpty(); }));
    EXPECT_THAT(dialogs->proposedFolders, ElementsAre(QDir::homePath()));
}

// In the expected names each slash has become an underscore and the leading dots are gone:
// "../.config/autostart/x.desktop" gives "_.config_autostart_x.desktop". The data image also gains
// ".png", the suffix of its type, and "/root/.bashrc" keeps its inner dot as "_root_.bashrc".
INSTANTIATE_TEST_SUITE_P(
    Roads, HostileNames,
    testing::Values(
        HostileName{"ContentDisposition", "save('/autostart')", "_.config_autostart_x.desktop"},
        HostileName{"BlobDownloadName", "save(blobOf(100), %1)", "_.config_autostart_x.desktop"},
        HostileName{"DataImage", "save('data:image/png;base64,iVBORw0KGgo=', %1)", "_.config_autostart_x.desktop.png"},
        HostileName{"PageFunction",
                    "flutterDownloadBob({url: blobOf(100), filename: %1, mimeType: 'application/x-desktop'})",
                    "_.config_autostart_x.desktop"},
        HostileName{"AbsoluteBlobName", "save(blobOf(100), '/root/.bashrc')", "_root_.bashrc"}),
    [](const auto& info) { return std::string(info.param.name); });

// Many large exports at once, none answered yet: the chosen folder gets
// nothing, only a few are taken (each held where the engine paused it, in
// the program's own folder), and once answered all are saved whole, in order.
TEST_F(ExportTest, ExportsWaitForTheirDialogsAFewAtATime) {
    constexpr int kExports = 6;
    constexpr int kMegabytes = 20;
    // Counts offers, not exports: one that finds no free place is offered again later. With a
    // limit of 3, for example, 6 exports would make 6 + 3 = 9 offers.
    int offers = 0;
    // Replaces the callback from SetUp with one that counts and then passes the download on in the
    // same way.
    host.saveDownload = [&](FileDownload& download, std::optional<QString> name, std::optional<QString> ext) {
        ++offers;
        home->exports().onWebViewSaveDownload(download, std::move(name), std::move(ext));
    };
    for (int i = 0; i < kExports; ++i) dialogs->paths.push_back(target(QStringLiteral("map %1.bin").arg(i)));
    qint64 heldBytes = -1;
    QStringList held;
    // Runs in the first dialog only. A failed ASSERT in here leaves the lambda, not the test, and
    // the first export is then answered as usual.
    dialogs->whileOpen = [&] {
        // Every export has been offered while the first dialog is open.
        ASSERT_TRUE(waitUntil([&] { return offers == kExports; }, 60s));
        // Gives the engine time to write as much as it is going to before the held files are
        // measured.
        runEventLoopFor(1s);
        held = entries(ExportFiles::folder());
        heldBytes = 0;
        for (const QString& name : held) heldBytes += QFileInfo(QDir(ExportFiles::folder()).filePath(name)).size();
        EXPECT_THAT(entries(folder.path()), IsEmpty());
    };
    // One after the other, as a user's clicks come.
    view->eval(QStringLiteral("(function () { for (var i = 0; i < %1; i++)"
                              " setTimeout(function (i) { save(chunkedBlob(%2), 'map ' + i + '.bin'); }, i * 200, i); })()")
                   .arg(kExports)
                   .arg(kMegabytes));
    // Waits for the progress windows too, so that no export is still finishing when the results
    // are compared.
    ASSERT_TRUE(waitUntil([&] { return entries(folder.path()).size() == kExports && progressWindows().isEmpty(); },
                          120s))
        << offers << " offers; asked " << dialogs->proposedNames.join(u',').toStdString() << "; saved "
        << entries(folder.path()).join(u',').toStdString() << "; errors " << dialogs->errors.join(u',').toStdString();
    std::printf("held before the first answer: %lld bytes in %lld files\n", heldBytes, qlonglong(held.size()));
    EXPECT_LE(held.size(), Exports::maxWaiting);
    // A fast blob may be whole before the engine pauses it: never more than those taken.
    EXPECT_LE(heldBytes, qint64(Exports::maxWaiting) * kMegabytes * 1024 * 1024);
    // The others were offered again once places were free.
    EXPECT_EQ(offers, kExports + (kExports - Exports::maxWaiting));
    QStringList names;
    for (int i = 0; i < kExports; ++i) names << QStringLiteral("map %1.bin").arg(i);
    // The dialogs came in the order of the clicks, so each queued path went to the export of the
    // same name.
    EXPECT_EQ(dialogs->proposedNames, names);
    const QByteArray expected = chunkedBytes(kMegabytes);
    // Compared inside EXPECT_TRUE so that a difference prints the file's name and not 20 MB of
    // bytes.
    for (const QString& name : names) EXPECT_TRUE(TestEnv::readFile(target(name)) == expected) << name.toStdString();
    EXPECT_THAT(dialogs->errors, IsEmpty());
}

// Folders where writing fails: the user is told, nothing partial is left
// and a file already there stays whole.
class FailingFolder : public ExportTest {
protected:
    // The base goes first so that the view no longer has files open on the mount; the unmount has
    // to come before the temporary folder is deleted.
    void TearDown() override {
        ExportTest::TearDown();
        if (mounted) unmount(mountPoint());
    }
    QString mountPoint() const { return folder.filePath(QStringLiteral("mnt")); }

    // True only after a successful mount, so that umount is not called for an ordinary folder.
    bool mounted = false;
};

TEST_F(FailingFolder, FullDiskTellsTheUserAndKeepsTheExistingFile) {
    // 1 MB of space for a 3 MB blob: the write has to fail partway, after the user has already
    // chosen the file.
    mounted = mountTmpfs(mountPoint(), QStringLiteral("size=1m"));
    if (!mounted) GTEST_SKIP() << "mounting a small tmpfs needs scripts/sim-env's mount namespace";
    const QString path = QDir(mountPoint()).filePath(QStringLiteral("map.bin"));
    TestEnv::writeFile(path, "the map as it was");
    dialogs->paths.push_back(path);
    view->eval(QStringLiteral("save(blobOf(3 * 1024 * 1024), 'map.bin')"));
    ASSERT_TRUE(waitUntil([&] { return !dialogs->errors.isEmpty(); }, 20s));
    EXPECT_TRUE(dialogs->errors[0].startsWith(QStringLiteral("The file could not be saved.|")));
    // Some reason must follow the bar; its wording is left open.
    EXPECT_GT(dialogs->errors[0].size(), QStringLiteral("The file could not be saved.|").size());
    // The partial file may go a moment after the message. The result is ignored because the next
    // line checks the same thing and prints the names it finds.
    waitUntil([&] { return entries(mountPoint()).size() == 1; });
    EXPECT_EQ(entries(mountPoint()).join(u',').toStdString(), "map.bin");
    EXPECT_EQ(TestEnv::readFile(path), "the map as it was");
    EXPECT_TRUE(waitUntil([] { return progressWindows().isEmpty(); }));
}

TEST_F(FailingFolder, FullDiskLeavesAFileNamedLikeTheTemporaryOneAlone) {
    mounted = mountTmpfs(mountPoint(), QStringLiteral("size=1m"));
    if (!mounted) GTEST_SKIP() << "mounting a small tmpfs needs scripts/sim-env's mount namespace";
    const QString path = QDir(mountPoint()).filePath(QStringLiteral("map.bin"));
    // Not the engine's: a file of the user's that only shares the name.
    TestEnv::writeFile(path + QStringLiteral(".download"), "the user's own file");
    dialogs->paths.push_back(path);
    view->eval(QStringLiteral("save(blobOf(3 * 1024 * 1024), 'map.bin')"));
    ASSERT_TRUE(waitUntil([&] { return !dialogs->errors.isEmpty(); }, 20s));
    EXPECT_TRUE(dialogs->errors[0].startsWith(QStringLiteral("The file could not be saved.|")));
    EXPECT_TRUE(waitUntil([] { return progressWindows().isEmpty(); }));
    // A clean-up that runs late could still take the user's file, so the check waits a little.
    runEventLoopFor(200ms);
    EXPECT_EQ(TestEnv::readFile(path + QStringLiteral(".download")), "the user's own file");
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(FailingFolder, ReadOnlyFolderTellsTheUser) {
    mounted = mountTmpfs(mountPoint(), QStringLiteral("ro,size=64k"));
    if (!mounted) {
        // Without a mount: a folder this user may not write (root may write anywhere).
        if (geteuid() == 0) GTEST_SKIP() << "root needs scripts/sim-env's mount namespace for a read-only folder";
        // Reading and entering stay allowed, so the folder can still be listed at the end; only
        // writing is taken away. The folder exists because the failed mount attempt created it.
        QFile::setPermissions(mountPoint(), QFile::ReadOwner | QFile::ExeOwner);
    }
    dialogs->paths.push_back(QDir(mountPoint()).filePath(QStringLiteral("map.bin")));
    view->eval(QStringLiteral("save(blobOf(1000), 'map.bin')"));
    ASSERT_TRUE(waitUntil([&] { return !dialogs->errors.isEmpty(); }, 15s));
    EXPECT_TRUE(dialogs->errors[0].startsWith(QStringLiteral("The file could not be saved.|")));
    EXPECT_THAT(entries(mountPoint()), IsEmpty());
}
}  // namespace
