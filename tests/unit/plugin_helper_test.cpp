// PluginHelper over a replaced platform instance: what it makes of the replies.
#include <QSizeF>
#include <gtest/gtest.h>

#include <coroutine>
#include <memory>

#include "base/async.h"
#include "core/provisioning.h"
#include "desktop/plugin_helper.h"
#include "zr_common/zr_common_method_channel.h"
#include "zr_common/zr_common_platform_interface.h"

using embedding::Value;
using embedding::ValueList;
using embedding::ValueMap;

namespace {
// Suspends for good: a plugin that never answers.
struct Never {
    // Not being ready forces a suspension, and await_suspend drops the handle, so nothing can ever
    // resume the waiting coroutine.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};

class FakePlatform : public ZrCommonPlatform {
public:
    FakePlatform() = default;
    // Passes a token of the test's choosing to the base class, so that a platform with a foreign
    // token can be built.
    explicit FakePlatform(const void* token) : ZrCommonPlatform(token) {}

    QCoro::Task<> openUrl(QString url) override {
        // Recorded before the suspension; a line after the co_await would never run.
        openedUrls.push_back(url);
        co_await Never{};
    }
    // Finishes at once with whatever the test stored in the field, as getScreenSize does.
    QCoro::Task<std::optional<QString>> getSystemRegion() override { co_return region; }
    QCoro::Task<Value> getScreenSize() override { co_return screen; }

    std::vector<QString> openedUrls;
    std::optional<QString> region;
    Value screen;
};

class PluginHelperTest : public testing::Test {
protected:
    void SetUp() override {
        auto owned = std::make_unique<FakePlatform>();
        // The raw pointer is taken before ownership moves into the platform interface. It lets a
        // test set replies and read calls for as long as the fake stays the instance.
        fake = owned.get();
        ZrCommonPlatform::setInstance(std::move(owned));
    }
    // The instance is shared by the whole process, so the method channel version is put back for
    // the tests that follow.
    void TearDown() override { ZrCommonPlatform::setInstance(std::make_unique<MethodChannelZrCommon>()); }

    FakePlatform* fake = nullptr;
};

struct RegionCase {
    std::optional<QString> reply;
    QString region;
};

class RegionTest : public PluginHelperTest, public testing::WithParamInterface<RegionCase> {};

// Replies are raised to upper case, "cn" to "CN" and "At" to "AT". A missing reply and an empty
// one both give an empty string, so callers cannot tell them apart.
TEST_P(RegionTest, IsUpperCaseAndEmptyWithoutValue) {
    fake->region = GetParam().reply;
    EXPECT_EQ(Async::waitFor(PluginHelper::getSystemRegion()), GetParam().region);
}

INSTANTIATE_TEST_SUITE_P(Replies, RegionTest,
                         testing::Values(RegionCase{QStringLiteral("cn"), QStringLiteral("CN")},
                                         RegionCase{QStringLiteral("At"), QStringLiteral("AT")},
                                         RegionCase{QStringLiteral("DE"), QStringLiteral("DE")},
                                         RegionCase{QString(), QString()}, RegionCase{std::nullopt, QString()}));

TEST_F(PluginHelperTest, ScreenSizeIsTheLogicalWidthAndHeightUnrounded) {
    // Physical and logical sizes differ on purpose: 2560 / 1.5 is about 1706.67. A result of 2560
    // would mean the wrong key was read, and 1707 that the value was rounded.
    fake->screen = ValueMap{{"physicalWidth", int32_t{2560}}, {"physicalHeight", int32_t{1440}},
                            {"width", 2560 / 1.5},           {"height", 960.0},
                            {"scaleFactor", 1.5}};
    const auto size = Async::waitFor(PluginHelper::getScreenSize());
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width(), 2560 / 1.5);
    EXPECT_EQ(size->height(), 960.0);
}

class NotAMapTest : public PluginHelperTest, public testing::WithParamInterface<Value> {};

// A reply that is not a map counts as no answer, not as an error. Even a list holding two good
// numbers gives no size.
TEST_P(NotAMapTest, GivesNoSize) {
    fake->screen = GetParam();
    EXPECT_EQ(Async::waitFor(PluginHelper::getScreenSize()), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Replies, NotAMapTest,
                         testing::Values(Value(), Value("1920x1080"), Value(ValueList{1920.0, 1080.0}),
                                         Value(std::vector<double>{1920.0, 1080.0})));

class BadMapTest : public PluginHelperTest, public testing::WithParamInterface<Value> {};

// Once the reply is a map, width and height must both be there as doubles. An int32 of 1920 is
// refused rather than converted, and the physical sizes do not stand in for missing logical ones.
TEST_P(BadMapTest, FailsWithATypeError) {
    fake->screen = GetParam();
    EXPECT_THROW(Async::waitFor(PluginHelper::getScreenSize()), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, BadMapTest,
    testing::Values(Value(ValueMap{{"width", int32_t{1920}}, {"height", 1080.0}}),
                    Value(ValueMap{{"width", 1920.0}, {"height", int64_t{1080}}}),
                    Value(ValueMap{{"width", "1920"}, {"height", 1080.0}}),
                    Value(ValueMap{{"width", 1920.0}}),
                    Value(ValueMap{{"physicalWidth", int32_t{1920}}, {"physicalHeight", int32_t{1080}}})));

TEST_F(PluginHelperTest, OpenUrlCompletesThoughThePluginNeverAnswers) {
    // The fake's task never finishes, so this returns only if openUrl does not wait for the
    // platform. The recorded address shows that the request was still made.
    Async::waitFor(PluginHelper::openUrl());
    ASSERT_EQ(fake->openedUrls.size(), 1u);
    EXPECT_EQ(fake->openedUrls[0], Provisioning::text("/webview2DownloadUrl"));
}

TEST_F(PluginHelperTest, ReplacementWithoutTheInterfaceTokenIsRefused) {
    // A token is known by its address, not its value; a static of its own gives one that differs
    // from the interface's.
    static const char otherToken = 0;
    EXPECT_THROW(ZrCommonPlatform::setInstance(std::make_unique<FakePlatform>(&otherToken)), std::invalid_argument);
    // A refused replacement leaves the former instance in use.
    EXPECT_EQ(&ZrCommonPlatform::instance(), fake);
}
}  // namespace
