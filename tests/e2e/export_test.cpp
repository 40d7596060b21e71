// Exports leave the page through the save dialog: the proposed name, the
// exact bytes on disk, and a dialog when the chosen folder takes no files.
#include <QDir>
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
        // The user's download folder, where the dialog starts.
        ASSERT_TRUE(QDir().mkpath(downloads()));
        TestEnv::writeFile(configHome.filePath(QStringLiteral("user-dirs.dirs")),
                           "XDG_DOWNLOAD_DIR=\"" + downloads().toUtf8() + "\"\n");
        program->setEnvironment(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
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
        for (int i = 0; i < 50 && !QFile::exists(target); ++i) runEventLoopFor(std::chrono::milliseconds(100));
        const QByteArray expected = exported(c.name);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(TestEnv::readFile(target), expected);
    }
}

TEST_F(Export, UnwritableFolderShowsTheCouldNotSaveDialog) {
    program->start();
    waitForShown("recent");
    const auto main = mainWindow();
    XDesktop::key(main, {QStringLiteral("ctrl+e")});
    const auto dialog = XDesktop::waitForWindow(kSaveDialog, program->pid());
    ASSERT_TRUE(dialog.has_value()) << "no save dialog";
    // No one, not even root, creates files in /proc.
    XDesktop::key(*dialog, {QStringLiteral("ctrl+a")});
    XDesktop::type(*dialog, QStringLiteral("/proc/Recent mind maps.md"));
    XDesktop::key(*dialog, {QStringLiteral("Return")});
    ASSERT_TRUE(XDesktop::waitUntilGone(kSaveDialog, program->pid()));

    const auto message = XDesktop::waitForNewWindow(program->pid(), {main});
    ASSERT_TRUE(message.has_value()) << "the user was not told";
    EXPECT_LT(XDesktop::geometry(*message).width(), XDesktop::geometry(main).width());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/Recent mind maps.md")));
    XDesktop::key(*message, {QStringLiteral("Return")});
    EXPECT_TRUE(XDesktop::waitUntilClosed(*message, program->pid())) << "OK did not close the message";
    EXPECT_TRUE(program->running());
}

}  // namespace
