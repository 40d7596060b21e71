// Exports leave the page through the save dialog: the proposed name, the
// exact bytes on disk, and a dialog when the chosen folder takes no files.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/event_loop.h"
#include "support/journey.h"
#include "support/test_env.h"

namespace {
using Json = nlohmann::json;

const QString kSaveDialog = QStringLiteral("^Save");

class Export : public Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(QDir().mkpath(downloads()));
        setDownloadFolder(downloads());
        program->setEnvironment(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
    }
    // The user's download folder, where the dialog starts.
    void setDownloadFolder(const QString& path) {
        TestEnv::writeFile(configHome.filePath(QStringLiteral("user-dirs.dirs")),
                           "XDG_DOWNLOAD_DIR=\"" + path.toUtf8() + "\"\n");
    }
    void TearDown() override {
        // The read-only mount goes before the temporary folder does.
        QProcess umount;
        umount.setStandardErrorFile(QProcess::nullDevice());
        umount.start(QStringLiteral("umount"), {configHome.filePath(QStringLiteral("Locked"))});
        umount.waitForFinished();
        Journey::TearDown();
    }
    QString downloads() const { return configHome.filePath(QStringLiteral("Downloads")); }

    // The bytes of the export the page noted at the service.
    QByteArray exported(const std::string& name) {
        const auto note = sim->waitForRequest([&](const auto& r) {
            return r["path"] == "/app/exports" && r["headers"].value("x-export-name", "") == name;
        });
        if (note.is_null()) return {};
        return QByteArray::fromBase64(QByteArray::fromStdString(note["body_base64"].get<std::string>()));
    }

    QTemporaryDir configHome;
};

TEST_F(Export, SaveDialogWritesTheExactBytes) {
    program->start();
    waitForShown("recent");
    struct Case {
        const char* keys;
        std::string name;  // as the page names it
    };
    for (const Case& c : {Case{"ctrl+e", "Recent mind maps.md"}, Case{"ctrl+i", "Recent mind maps.png"}}) {
        SCOPED_TRACE(c.name);
        XDesktop::key(mainWindow(), {QString::fromLatin1(c.keys)});
        const auto dialog = XDesktop::waitForWindow(kSaveDialog, program->pid());
        ASSERT_TRUE(dialog.has_value()) << "no save dialog";
        // The proposed name in the download folder is taken as it stands.
        XDesktop::key(*dialog, {QStringLiteral("Return")});
        ASSERT_TRUE(XDesktop::waitUntilGone(kSaveDialog, program->pid()));
        const QString target = QDir(downloads()).filePath(QString::fromStdString(c.name));
        waitUntil([&] { return QFile::exists(target); }, std::chrono::seconds(15));
        const QByteArray expected = exported(c.name);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(TestEnv::readFile(target), expected);
    }
}

// A folder that takes no files: read-only for whoever runs the tests (root
// inside scripts/sim-env's own mount namespace mounts it so; anyone else
// loses the write permission).
QString unwritableFolder(const QString& path) {
    if (!QDir().mkpath(path)) return {};
    const int mounted = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                                  QStringLiteral("-o"), QStringLiteral("ro,size=64k"),
                                                                  QStringLiteral("lumora-test"), path});
    if (mounted != 0) QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    return path;
}

TEST_F(Export, UnwritableFolderShowsTheCouldNotSaveDialog) {
    const QString folder = unwritableFolder(configHome.filePath(QStringLiteral("Locked")));
    ASSERT_FALSE(folder.isEmpty());
    setDownloadFolder(folder);
    program->start();
    waitForShown("recent");
    const auto main = mainWindow();
    XDesktop::key(main, {QStringLiteral("ctrl+e")});
    const auto dialog = XDesktop::waitForWindow(kSaveDialog, program->pid());
    ASSERT_TRUE(dialog.has_value()) << "no save dialog";
    XDesktop::key(*dialog, {QStringLiteral("Return")});
    ASSERT_TRUE(XDesktop::waitUntilGone(kSaveDialog, program->pid()));

    const auto message = XDesktop::waitForNewWindow(program->pid(), {main}, QStringLiteral("^Lumora$"));
    ASSERT_TRUE(message.has_value()) << "the user was not told";
    EXPECT_LT(XDesktop::geometry(*message).width(), XDesktop::geometry(main).width());
    EXPECT_TRUE(QDir(folder).isEmpty());
    XDesktop::key(*message, {QStringLiteral("Return")});
    EXPECT_TRUE(XDesktop::waitUntilClosed(*message, program->pid())) << "OK did not close the message";
    EXPECT_TRUE(program->running());
}

}  // namespace
