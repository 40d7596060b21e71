// An export the engine writes, seen from the home page: taken at once into a
// temporary file, the save dialog after the engine's call, the progress window
// after half a second, Cancel, the move under the chosen name, and the message
// on failure.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/clock.h"
#include "home/controller.h"
#include "home/export_files.h"
#include "home/export_job.h"
#include "home/exports.h"
#include "support/config_fixture.h"
#include "support/event_loop.h"
#include "support/fake_file_download.h"
#include "support/fake_home_dialogs.h"
#include "support/test_env.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {
class ExportJobTest : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        init();
        dialogs = std::make_shared<FakeDialogs>();
        dialogs->savePath = downloads.filePath(QStringLiteral("map.png"));
        controller = std::make_unique<HomePageController>(dialogs);
    }
    // The offer, then the dialog the event loop opens after the engine's call.
    void offer(FakeFileDownload& download) {
        const qsizetype asked = dialogs->proposedNames.size();
        controller->exports().onWebViewSaveDownload(download, QStringLiteral("map"), QStringLiteral("png"));
        waitUntil([&] { return dialogs->proposedNames.size() > asked; });
        drainEvents();
    }
    static QStringList exportFolder() {
        return QDir(ExportFiles::folder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir downloads;

    ScopedManualClock clock;
    std::shared_ptr<FakeDialogs> dialogs;
    std::unique_ptr<HomePageController> controller;
};

TEST_F(ExportJobTest, ChosenPathIsWrittenAndAQuickExportShowsNoWindow) {
    FakeFileDownload download;
    controller->exports().onWebViewSaveDownload(download, QStringLiteral("map"), QStringLiteral("png"));
    // Taken during the engine's call, into the program's own folder; the
    // dialog comes after the call has returned.
    EXPECT_TRUE(download.isStarted());
    EXPECT_EQ(QFileInfo(download.path).absolutePath(), QFileInfo(ExportFiles::folder()).absoluteFilePath());
    EXPECT_THAT(dialogs->proposedNames, IsEmpty());
    ASSERT_TRUE(waitUntil([&] { return !dialogs->proposedNames.isEmpty(); }));
    EXPECT_THAT(dialogs->proposedNames, ElementsAre(QStringLiteral("map.png")));
    download.complete("the map");
    clock.advance(std::chrono::seconds(1));
    drainEvents();
    EXPECT_EQ(TestEnv::readFile(*dialogs->savePath), "the map");
    EXPECT_THAT(exportFolder(), IsEmpty());
    EXPECT_THAT(dialogs->progress, IsEmpty());
    EXPECT_THAT(dialogs->errors, IsEmpty());
}

TEST_F(ExportJobTest, ExportDoneBeforeTheDialogClosesIsMovedOnceAnswered) {
    FakeFileDownload download;
    controller->exports().onWebViewSaveDownload(download, QStringLiteral("map"), QStringLiteral("png"));
    download.complete("done early");
    EXPECT_FALSE(QFile::exists(*dialogs->savePath));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(*dialogs->savePath); }));
    EXPECT_EQ(TestEnv::readFile(*dialogs->savePath), "done early");
    EXPECT_THAT(exportFolder(), IsEmpty());
}

TEST_F(ExportJobTest, CancelledSaveDialogStopsTheDownloadAndKeepsNothing) {
    dialogs->savePath.reset();
    FakeFileDownload download;
    offer(download);
    EXPECT_EQ(download.cancels, 1);
    clock.advance(std::chrono::seconds(1));
    drainEvents();
    EXPECT_THAT(dialogs->progress, IsEmpty());
    EXPECT_THAT(exportFolder(), IsEmpty());
    EXPECT_TRUE(QDir(downloads.path()).isEmpty());
}

TEST_F(ExportJobTest, SaveDialogsComeOneAtATimeInTheOrderOfTheDownloads) {
    FakeFileDownload first;
    FakeFileDownload second;
    controller->exports().onWebViewSaveDownload(first, QStringLiteral("first"), QStringLiteral("png"));
    controller->exports().onWebViewSaveDownload(second, QStringLiteral("second"), QStringLiteral("png"));
    EXPECT_TRUE(first.isStarted());
    EXPECT_TRUE(second.isStarted());
    EXPECT_NE(first.path, second.path);
    ASSERT_TRUE(waitUntil([&] { return dialogs->proposedNames.size() == 2; }));
    EXPECT_THAT(dialogs->proposedNames, ElementsAre(QStringLiteral("first.png"), QStringLiteral("second.png")));
}

TEST_F(ExportJobTest, SlowExportShowsItsBytesAfterHalfASecondAndClosesWhenDone) {
    FakeFileDownload download;
    download.total = 2000;
    offer(download);
    download.progress(100);
    clock.advance(std::chrono::milliseconds(499));
    EXPECT_THAT(dialogs->progress, IsEmpty());
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(dialogs->progress.size(), 1u);
    ProgressRecord& window = *dialogs->progress[0];
    EXPECT_EQ(window.fileName, QStringLiteral("map.png"));
    download.progress(1500);
    EXPECT_THAT(window.bytes, ElementsAre(std::pair<qint64, qint64>(100, 2000), std::pair<qint64, qint64>(1500, 2000)));
    download.complete("all of it");
    EXPECT_FALSE(window.open);
    drainEvents();
    EXPECT_THAT(dialogs->errors, IsEmpty());
    EXPECT_EQ(TestEnv::readFile(*dialogs->savePath), "all of it");
}

TEST_F(ExportJobTest, CancelStopsTheDownloadWithoutAMessage) {
    FakeFileDownload download;
    offer(download);
    clock.advance(ExportJob::progressDelay);
    ASSERT_EQ(dialogs->progress.size(), 1u);
    dialogs->progress[0]->cancel();
    EXPECT_EQ(download.cancels, 1);
    EXPECT_FALSE(dialogs->progress[0]->open);
    drainEvents();
    EXPECT_THAT(dialogs->errors, IsEmpty());
}

TEST_F(ExportJobTest, FailureClosesTheWindowAndTellsTheReason) {
    FakeFileDownload download;
    offer(download);
    clock.advance(ExportJob::progressDelay);
    emit download.finished(QStringLiteral("Insufficient free space"), false);
    EXPECT_FALSE(dialogs->progress[0]->open);
    ASSERT_TRUE(waitUntil([&] { return !dialogs->errors.isEmpty(); }));
    EXPECT_THAT(dialogs->errors, ElementsAre(QStringLiteral("The file could not be saved.|Insufficient free space")));
}

TEST_F(ExportJobTest, TwoExportsEachHaveTheirOwnWindow) {
    FakeFileDownload first;
    FakeFileDownload second;
    offer(first);
    dialogs->savePath = downloads.filePath(QStringLiteral("other.png"));
    offer(second);
    clock.advance(ExportJob::progressDelay);
    ASSERT_EQ(dialogs->progress.size(), 2u);
    EXPECT_EQ(dialogs->progress[1]->fileName, QStringLiteral("other.png"));
    second.complete("second");
    EXPECT_TRUE(dialogs->progress[0]->open);
    EXPECT_FALSE(dialogs->progress[1]->open);
    first.progress(7);
    EXPECT_EQ(dialogs->progress[0]->bytes.back().first, 7);
    EXPECT_EQ(dialogs->progress[1]->bytes.size(), 1u);
}

TEST_F(ExportJobTest, HeldUntilTheUserHasChosenWhere) {
    FakeFileDownload download;
    controller->exports().onWebViewSaveDownload(download, QStringLiteral("map"), QStringLiteral("png"));
    EXPECT_TRUE(download.started);
    EXPECT_TRUE(download.paused);
    ASSERT_TRUE(waitUntil([&] { return !dialogs->proposedNames.isEmpty(); }));
    EXPECT_FALSE(download.paused);
}

// A page that exports many files at once: only a few downloads are taken
// and held while their dialogs wait; the engine offers the others again, in
// order, as places free up, and they keep the names they came with.
TEST_F(ExportJobTest, OnlyAFewWaitForTheirDialogsAndTheRestComeInTurn) {
    constexpr int kExports = Exports::maxWaiting + 3;
    std::vector<std::unique_ptr<FakeFileDownload>> offers;
    for (int i = 0; i < kExports; ++i) {
        offers.push_back(std::make_unique<FakeFileDownload>(QUrl(QStringLiteral("blob:https://app.lumora.test/%1").arg(i))));
        controller->exports().onWebViewSaveDownload(*offers.back(), QStringLiteral("map %1").arg(i), QStringLiteral("png"));
    }
    for (int i = 0; i < kExports; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(offers[i]->started, i < Exports::maxWaiting);
        EXPECT_EQ(offers[i]->paused, i < Exports::maxWaiting);
        EXPECT_EQ(*offers[i]->offeredAgain, 0);
    }
    // Each answer frees a place for the next that waits, and only one.
    ASSERT_TRUE(waitUntil([&] { return dialogs->proposedNames.size() == Exports::maxWaiting; }));
    drainEvents();
    for (int i = Exports::maxWaiting; i < kExports; ++i) EXPECT_EQ(*offers[i]->offeredAgain, 1) << i;
    // A new export meanwhile waits behind them.
    FakeFileDownload late(QUrl(QStringLiteral("blob:https://app.lumora.test/late")));
    controller->exports().onWebViewSaveDownload(late, QStringLiteral("late"), QStringLiteral("png"));
    EXPECT_FALSE(late.started);

    // The engine's offers again, under the name the engine gives them now.
    std::vector<std::unique_ptr<FakeFileDownload>> again;
    for (int i = kExports - 1; i >= Exports::maxWaiting; --i) {
        again.push_back(std::make_unique<FakeFileDownload>(offers[i]->url()));
        controller->exports().onWebViewSaveDownload(*again.back(), QStringLiteral("download"), QString());
        EXPECT_TRUE(again.back()->started);
    }
    ASSERT_TRUE(waitUntil([&] { return dialogs->proposedNames.size() == kExports; }));
    drainEvents();
    QStringList expected;
    for (int i = 0; i < Exports::maxWaiting; ++i) expected << QStringLiteral("map %1.png").arg(i);
    for (int i = kExports - 1; i >= Exports::maxWaiting; --i) expected << QStringLiteral("map %1.png").arg(i);
    EXPECT_EQ(dialogs->proposedNames, expected);
    EXPECT_EQ(*late.offeredAgain, 1);
    EXPECT_THAT(dialogs->errors, IsEmpty());
}

TEST_F(ExportJobTest, OfferThatNeverComesBackFreesItsPlaceAndSaysSo) {
    std::vector<std::unique_ptr<FakeFileDownload>> offers;
    for (int i = 0; i <= Exports::maxWaiting + 1; ++i) {
        offers.push_back(std::make_unique<FakeFileDownload>(QUrl(QStringLiteral("blob:https://app.lumora.test/%1").arg(i))));
        controller->exports().onWebViewSaveDownload(*offers.back(), QStringLiteral("map"), QStringLiteral("png"));
    }
    // The dialogs of the held ones are answered; the first of those asked
    // again takes the last place, the other waits.
    dialogs->savePath.reset();
    ASSERT_TRUE(waitUntil([&] { return dialogs->proposedNames.size() == Exports::maxWaiting; }));
    drainEvents();
    EXPECT_EQ(*offers[Exports::maxWaiting]->offeredAgain, 1);
    EXPECT_EQ(*offers[Exports::maxWaiting + 1]->offeredAgain, 1);
    clock.advance(Exports::offerAgainTimeout);
    ASSERT_TRUE(waitUntil([&] { return dialogs->errors.size() == 2; }));
    EXPECT_THAT(dialogs->errors,
                ElementsAre(QStringLiteral("The file could not be saved.|The page no longer offers the file."),
                            QStringLiteral("The file could not be saved.|The page no longer offers the file.")));
    // Their places are free: a new export is taken at once.
    FakeFileDownload next;
    controller->exports().onWebViewSaveDownload(next, QStringLiteral("next"), QStringLiteral("png"));
    EXPECT_TRUE(next.started);
}

TEST_F(ExportJobTest, DownloadGoneBeforeItsWindowTakesTheJobWithIt) {
    {
        FakeFileDownload download;
        offer(download);
    }
    clock.advance(ExportJob::progressDelay);
    EXPECT_THAT(dialogs->progress, IsEmpty());
}
}  // namespace
