// An export the engine writes, seen from the home page: the save dialog, the
// progress window after half a second, Cancel, and the message on failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "global/clock.h"
#include "pages/home/controller.h"
#include "pages/home/export_job.h"
#include "support/config_fixture.h"
#include "support/event_loop.h"
#include "support/fake_file_download.h"
#include "support/fake_home_dialogs.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {
class ExportJobTest : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        init();
        dialogs = std::make_shared<FakeDialogs>();
        dialogs->savePath = QStringLiteral("/home/user/Downloads/map.png");
        controller = std::make_unique<HomePageController>(dialogs);
    }
    void offer(FakeFileDownload& download) {
        controller->onWebViewSaveDownload(download, QStringLiteral("map"), QStringLiteral("png"));
    }

    ScopedManualClock clock;
    std::shared_ptr<FakeDialogs> dialogs;
    std::unique_ptr<HomePageController> controller;
};

TEST_F(ExportJobTest, ChosenPathIsWrittenAndAQuickExportShowsNoWindow) {
    FakeFileDownload download;
    offer(download);
    EXPECT_THAT(dialogs->proposedNames, ElementsAre(QStringLiteral("map.png")));
    EXPECT_EQ(download.path, *dialogs->savePath);
    emit download.finished(QString(), false);
    clock.advance(std::chrono::seconds(1));
    drainEvents();
    EXPECT_THAT(dialogs->progress, IsEmpty());
    EXPECT_THAT(dialogs->errors, IsEmpty());
}

TEST_F(ExportJobTest, CancelledSaveDialogStartsNothing) {
    dialogs->savePath.reset();
    FakeFileDownload download;
    offer(download);
    EXPECT_FALSE(download.isStarted());
    clock.advance(std::chrono::seconds(1));
    EXPECT_THAT(dialogs->progress, IsEmpty());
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
    emit download.finished(QString(), false);
    EXPECT_FALSE(window.open);
    drainEvents();
    EXPECT_THAT(dialogs->errors, IsEmpty());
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
    dialogs->savePath = QStringLiteral("/home/user/Downloads/other.png");
    offer(second);
    clock.advance(ExportJob::progressDelay);
    ASSERT_EQ(dialogs->progress.size(), 2u);
    EXPECT_EQ(dialogs->progress[1]->fileName, QStringLiteral("other.png"));
    emit second.finished(QString(), false);
    EXPECT_TRUE(dialogs->progress[0]->open);
    EXPECT_FALSE(dialogs->progress[1]->open);
    first.progress(7);
    EXPECT_EQ(dialogs->progress[0]->bytes.back().first, 7);
    EXPECT_EQ(dialogs->progress[1]->bytes.size(), 1u);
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
