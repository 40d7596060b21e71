/*
 * Draws the launch screen into an image and reads single pixels back, to check the progress bar,
 * the splash picture and the spinner that replaces them. The drawing tests get their widget from
 * WindowHelper::buildLaunchScreen, tied to the fixture's progress property, and pass it through
 * render(). What the builder shows also depends on the Language setting and on whether the window
 * was restored, so the tests set these first. Colours are compared with a tolerance, since scaling
 * and JPEG shift them slightly. The remaining tests need no widget: they check the images built
 * into the program and the path chosen for a screen's scale.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QProperty>
#include <QWidget>
#include <memory>
#include <set>

#include "base/async.h"
#include "base/clock.h"
#include "core/config.h"
#include "desktop/launch_screen.h"
#include "desktop/window_helper.h"
#include "support/fake_window_manager.h"
#include "support/fresh_window_helper.h"

namespace {
// Accepts red from 244, green from 129 to 175 and blue below 40. White fails on green, being 103
// away from 0x98, so a white background is never counted as orange.
bool isOrange(QRgb pixel) {
    return qAbs(qRed(pixel) - 0xFF) < 12 && qAbs(qGreen(pixel) - 0x98) < 24 && qBlue(pixel) < 40;
}

// Distance of two colours, summed over the channels.
int difference(QRgb a, QRgb b) {
    // Ranges from 0 for equal colours to 765 for black against white. For example, (10, 20, 30)
    // and (13, 18, 30) differ by 3 + 2 + 0 = 5.
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

class LaunchScreenTest : public testing::Test {
protected:
    void TearDown() override {
        // The setting is reached through static calls and outlives the fixture, so a language
        // chosen by one test is cleared before the next.
        Config::setIniConfig(QStringLiteral("Language"), QString());
    }

    // The screen as it would appear in a window of `size`.
    static QImage render(QWidget* screen, QSize size = WindowHelper::kLaunchSize) {
        // The size is set before the events are processed, so the layout has settled by the time
        // of the grab. Converting to RGB32 puts the result in the same format as the splash images
        // it is compared with.
        screen->resize(size);
        screen->show();
        QApplication::processEvents();
        return screen->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    FreshWindowHelper fresh;
    ScopedManualClock clock;
    FakeWindowManager window;
    // The screen gets the address of this property. In each test the screen is a local, so it is
    // destroyed before the fixture and its members.
    QProperty<double> progress{0.3};
};

TEST_F(LaunchScreenTest, BarRunsAlongTheTopEdgeAsFarAsTheProgress) {
    std::unique_ptr<QWidget> screen(WindowHelper::buildLaunchScreen(&progress));
    QImage image = render(screen.get());

    EXPECT_TRUE(isOrange(image.pixel(10, 2)));
    EXPECT_TRUE(isOrange(image.pixel(170, 2)));  // 30% of 600 is 180
    EXPECT_FALSE(isOrange(image.pixel(190, 2)));
    EXPECT_FALSE(isOrange(image.pixel(100, 6))) << "the bar is thin";

    // 80% of 600 is 480, so the two probes stand 10 pixels to either side of the bar's end.
    progress.setValue(0.8);
    image = render(screen.get());
    EXPECT_TRUE(isOrange(image.pixel(470, 2)));
    EXPECT_FALSE(isOrange(image.pixel(490, 2)));

    progress.setValue(1.0);
    // The probe at 880 lies beyond the usual 600, so the bar must be measured against the actual
    // width of the window.
    image = render(screen.get(), {900, 500});
    EXPECT_TRUE(isOrange(image.pixel(880, 2))) << "full progress spans the window";

    // The bar stops following the progress when it goes.
    screen.reset();
    // No check follows, because the call is the test: a binding still attached would now reach
    // into the destroyed widget.
    progress.setValue(0.5);
}

TEST_F(LaunchScreenTest, SplashFillsTheWindowWithTheLanguagesImage) {
    for (const char* language : {"ChineseSimplified", "English"}) {
        Config::setIniConfig(QStringLiteral("Language"), QString::fromLatin1(language));
        // launchImagePath() depends on the language, so it is asked again after each change of the
        // setting.
        const QImage splash =
            QImage(WindowHelper::launchImagePath()).convertToFormat(QImage::Format_RGB32);
        // At the window's own size, drawn without scaling at 100 %; twice
        // that for a screen scaled to 200 %.
        ASSERT_EQ(splash.size(), WindowHelper::kLaunchSize);
        const QImage sharp(SplashView::imageAtRatio(WindowHelper::launchImagePath(), 2.0));
        ASSERT_EQ(sharp.size(), WindowHelper::kLaunchSize * 2);

        // At zero the bar has no length, which leaves the splash alone in the image.
        progress.setValue(0.0);
        std::unique_ptr<QWidget> screen(WindowHelper::buildLaunchScreen(&progress));
        const QImage image = render(screen.get());
        for (const QPoint p : {QPoint(300, 250), QPoint(5, 395), QPoint(595, 10), QPoint(200, 120)}) {
            EXPECT_LT(difference(image.pixel(p), splash.pixel(p)), 12) << language << " at " << p.x() << "," << p.y();
            // Doubling the point finds the same spot in the larger picture: (300, 250) becomes
            // (600, 500) of 1200 by 800. The limit is looser because the two are separate JPEG
            // files.
            EXPECT_LT(difference(sharp.pixel(p * 2), splash.pixel(p)), 24) << language << " at " << p.x() << "," << p.y();
        }
    }
}

TEST_F(LaunchScreenTest, SplashCoversALargerWindowWithoutBorders) {
    Config::setIniConfig(QStringLiteral("Language"), QStringLiteral("English"));
    const QImage splash(WindowHelper::launchImagePath());
    std::unique_ptr<QWidget> screen(WindowHelper::buildLaunchScreen(&progress));
    const QImage image = render(screen.get(), {1380, 850});
    // Scaled by 2.3 from the window's 600 by 400 to fill the width (920
    // high), cropped 35 at top and bottom.
    for (const QPoint p : {QPoint(1375, 845), QPoint(4, 40), QPoint(690, 425)}) {
        // Runs the scaling backwards, from window to picture: (1375, 845) gives 1375 / 2.3 = 597
        // and (845 + 35) / 2.3 = 382, just inside 600 by 400. The progress is still 0.3 here, and
        // the points lie low enough to miss the bar.
        const QRgb expected = splash.pixel(int(p.x() / 2.3), int((p.y() + 35) / 2.3));
        EXPECT_LT(difference(image.pixel(p), expected), 30) << p.x() << "," << p.y();
    }
}

TEST_F(LaunchScreenTest, AfterRestoreOnlyASpinnerOfFiftyShowsInTheCentre) {
    // Has to come before the screen is built, since this state is what makes the builder choose
    // the spinner.
    Async::spawn(WindowHelper::restoreWindow());
    std::unique_ptr<QWidget> screen(WindowHelper::buildLaunchScreen(&progress));
    screen->setAutoFillBackground(true);
    screen->setPalette(QPalette(Qt::white));
    const QImage image = render(screen.get(), {1380, 850});

    // Centred by hand: (1380 - 50) / 2 = 665 and (850 - 50) / 2 = 400.
    const QRect spinner(665, 400, 50, 50);
    int orangeInside = 0;
    int orangeOutside = 0;
    // Looking at every second pixel both ways leaves 25 by 25 = 625 samples within the spinner's
    // square, so the 20 asked for below are met by a short arc.
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (!isOrange(image.pixel(x, y))) continue;
            (spinner.contains(x, y) ? orangeInside : orangeOutside)++;
        }
    }
    EXPECT_GT(orangeInside, 20);
    EXPECT_EQ(orangeOutside, 0) << "no splash image and no bar after restore";
}

TEST(ImagesTest, ShipInsideTheProgram) {
    QImageReader icon(QStringLiteral(":/assets/images/logo.ico"));
    std::set<int> sizes;
    for (int i = 0; i < icon.imageCount(); ++i) {
        ASSERT_TRUE(icon.jumpToImage(i));
        const QImage frame = icon.read();
        ASSERT_FALSE(frame.isNull()) << icon.errorString().toStdString();
        EXPECT_EQ(frame.width(), frame.height());
        // A set, so the order of the frames in the file doesn't matter. A file that yields no
        // frames leaves it empty and fails the comparison.
        sizes.insert(frame.width());
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 128, 256}));

    const QImage logo(QStringLiteral(":/assets/images/logo.png"));
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(qAlpha(logo.pixel(0, 0)), 0) << "rounded corners are transparent";
    EXPECT_EQ(qAlpha(logo.pixel(logo.width() / 2, logo.height() / 2)), 255);
    for (const char* language : {"en", "zh"}) {
        const QImage splash(
            QStringLiteral(":/assets/images/launch/%1.jpg").arg(QLatin1String(language)));
        // An image that can't be loaded has size 0 by 0, so this also catches one that was not
        // built in.
        EXPECT_EQ(splash.size(), WindowHelper::kLaunchSize) << language;
        const QImage sharp(
            QStringLiteral(":/assets/images/launch/%1@2x.jpg").arg(QLatin1String(language)));
        EXPECT_EQ(sharp.size(), WindowHelper::kLaunchSize * 2) << language;
    }
}

struct ImageRatioCase {
    const char* path;
    qreal ratio;
    const char* chosen;
};

class SplashImageRatioTest : public testing::TestWithParam<ImageRatioCase> {};

TEST_P(SplashImageRatioTest, TheTwiceAsLargeImageOnlyOnAScaledScreen) {
    EXPECT_EQ(SplashView::imageAtRatio(QString::fromLatin1(GetParam().path), GetParam().ratio),
              QString::fromLatin1(GetParam().chosen));
}

INSTANTIATE_TEST_SUITE_P(
    Ratios, SplashImageRatioTest,
    testing::Values(ImageRatioCase{":/assets/images/launch/en.jpg", 1.0, ":/assets/images/launch/en.jpg"},
                    ImageRatioCase{":/assets/images/launch/en.jpg", 0.5, ":/assets/images/launch/en.jpg"},
                    ImageRatioCase{":/assets/images/launch/zh.jpg", 1.25, ":/assets/images/launch/zh@2x.jpg"},
                    ImageRatioCase{":/assets/images/launch/zh.jpg", 2.0, ":/assets/images/launch/zh@2x.jpg"},
                    ImageRatioCase{"/tmp/a.b/splash", 2.0, "/tmp/a.b/splash@2x"}));
}  // namespace
