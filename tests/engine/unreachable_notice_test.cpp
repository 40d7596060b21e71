// The notice shown when the service cannot be reached, on a screen scaled to
// 200 %: its logo is drawn from as many pixels as the screen gives it, so it
// stays sharp instead of being a 72-pixel image stretched twice as large.
#include <QLabel>
#include <QPixmap>
#include <gtest/gtest.h>

#include "home/controller.h"
#include "home/unreachable_notice.h"
#include "support/config_fixture.h"

namespace {
class UnreachableNoticeAtScale : public ConfigFixture {};

TEST_F(UnreachableNoticeAtScale, TheLogoHasThePixelsOfTheScaledScreen) {
    init();
    HomePageController controller;
    UnreachableNotice notice(controller);
    const qreal ratio = notice.devicePixelRatioF();
    ASSERT_EQ(ratio, 2.0) << "the test runs with QT_SCALE_FACTOR=2";

    const QLabel* logo = nullptr;
    for (const QLabel* label : notice.findChildren<QLabel*>())
        if (!label->pixmap().isNull()) logo = label;
    ASSERT_TRUE(logo);
    const QPixmap image = logo->pixmap();
    EXPECT_EQ(image.deviceIndependentSize().toSize(), QSize(72, 72)) << "72 by 72 on the page";
    EXPECT_EQ(image.size(), QSize(144, 144)) << "drawn from the screen's own pixels";
}
}  // namespace
