// The Linux plugin library through the program's loader and channel, against
// X servers of known size and DPI, the locale in the environment and a stub
// xdg-open first on PATH.
#include <QCoreApplication>
#include <QFile>
#include <QSizeF>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <map>
#include <memory>

#include "embedding/host/host_method_channel.h"
#include "base/async.h"
#include "core/provisioning.h"
#include "desktop/plugin_helper.h"
#include "desktop/plugin_registrant.h"
#include "support/event_loop.h"
#include "support/scoped_env.h"
#include "support/test_env.h"
#include "support/xvfb_display.h"

using namespace embedding;

namespace {
class ZrCommonPluginTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static const bool loaded = (PluginRegistrant::registerPlugins(QStringLiteral(LUMORA_BINARY_DIR)), true);
        (void)loaded;
    }

    // One X server per DPI for the whole process.
    static QByteArray display(int dpi) {
        static std::map<int, std::unique_ptr<XvfbDisplay>> displays;
        auto& display = displays[dpi];
        if (!display) display = std::make_unique<XvfbDisplay>(2560, 1440, dpi);
        return display->name().toUtf8();
    }

    Value call(const std::string& method, Value arguments = Value()) {
        return Async::waitFor(channel.invokeMethod(method, std::move(arguments)));
    }

    const HostMethodChannel channel{"zr_common"};
    ScopedEnv env;
};

TEST_F(ZrCommonPluginTest, ScreenAt144DpiIsScaledByOneAndAHalf) {
    env.set("DISPLAY", display(144));
    const Value reply = call("getScreenSize");
    ASSERT_TRUE(reply.is<ValueMap>());
    EXPECT_EQ(reply.as<ValueMap>()->size(), 5u);
    EXPECT_EQ(*reply.find("physicalWidth"), Value(int32_t{2560}));
    EXPECT_EQ(*reply.find("physicalHeight"), Value(int32_t{1440}));
    EXPECT_EQ(*reply.find("scaleFactor"), Value(1.5));
    // 1706.666..., not rounded.
    EXPECT_EQ(*reply.find("width"), Value(2560 / 1.5));
    EXPECT_EQ(*reply.find("height"), Value(960.0));
}

TEST_F(ZrCommonPluginTest, ScreenAt96DpiKeepsThePhysicalSize) {
    env.set("DISPLAY", display(96));
    const Value reply = call("getScreenSize");
    EXPECT_EQ(*reply.find("scaleFactor"), Value(1.0));
    EXPECT_EQ(*reply.find("width"), Value(2560.0));
    EXPECT_EQ(*reply.find("height"), Value(1440.0));
}

TEST_F(ZrCommonPluginTest, HelperReadsTheLogicalSizeFromThePlugin) {
    env.set("DISPLAY", display(144));
    const std::optional<QSizeF> size = Async::waitFor(PluginHelper::getScreenSize());
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width(), 2560 / 1.5);
    EXPECT_EQ(size->height(), 960.0);
}

TEST_F(ZrCommonPluginTest, NoDisplayIsAnErrorReply) {
    env.set("DISPLAY", "");
    try {
        call("getScreenSize");
        FAIL() << "no error";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.error().code, "screen_unavailable");
    }
}

TEST_F(ZrCommonPluginTest, PlatformVersionIsLinuxAndTheKernelRelease) {
    utsname name{};
    ASSERT_EQ(uname(&name), 0);
    EXPECT_EQ(call("getPlatformVersion"), Value(std::string("Linux ") + name.release));
}

struct RegionCase {
    const char* lcAll;
    const char* lcMonetary;
    const char* lang;
    const char* region;  // as the plugin answers it
};

void PrintTo(const RegionCase& c, std::ostream* os) {
    *os << "LC_ALL=" << c.lcAll << " LC_MONETARY=" << c.lcMonetary << " LANG=" << c.lang;
}

class RegionTest : public ZrCommonPluginTest, public testing::WithParamInterface<RegionCase> {};

TEST_P(RegionTest, IsTheTerritoryOfTheLocale) {
    const RegionCase& c = GetParam();
    env.set("LC_ALL", c.lcAll);
    env.set("LC_MONETARY", c.lcMonetary);
    env.set("LANG", c.lang);
    EXPECT_EQ(call("getSystemRegion"), Value(c.region));
    EXPECT_EQ(Async::waitFor(PluginHelper::getSystemRegion()), QString::fromLatin1(c.region).toUpper());
}

INSTANTIATE_TEST_SUITE_P(Locales, RegionTest,
                         testing::Values(RegionCase{"de_AT.UTF-8", "fr_CA.UTF-8", "en_US.UTF-8", "AT"},
                                         RegionCase{"", "fr_CA.UTF-8", "en_US.UTF-8", "CA"},
                                         RegionCase{"", "", "pt_BR", "BR"},
                                         RegionCase{"", "", "sr_RS@latin", "RS"},
                                         RegionCase{"", "", "zh_cn.UTF-8", "cn"},
                                         RegionCase{"C", "", "de_DE.UTF-8", ""},
                                         RegionCase{"", "", "C.UTF-8", ""},
                                         RegionCase{"", "", "es_419.UTF-8", ""},
                                         RegionCase{"", "", "", ""}));

class UnknownMethodTest : public ZrCommonPluginTest, public testing::WithParamInterface<const char*> {};

TEST_P(UnknownMethodTest, IsNotImplemented) { EXPECT_THROW(call(GetParam()), MissingPluginException); }

INSTANTIATE_TEST_SUITE_P(Names, UnknownMethodTest,
                         testing::Values("getplatformversion", "GetScreenSize", "GETSYSTEMREGION", "openURL",
                                         "getScreen", "open", "getScreenSizes", "getSystemRegion ", ""));

class OpenUrlTest : public ZrCommonPluginTest {
protected:
    void SetUp() override {
        // Records its arguments; the files appear whole, so a reader never sees half of them.
        TestEnv::writeFile(stubDir.filePath(QStringLiteral("xdg-open")),
                           "#!/bin/sh\n"
                           "dir=$(dirname \"$0\")\n"
                           "printf '%s' \"$1\" > \"$dir/url.tmp\"\n"
                           "printf '%s' \"$#\" > \"$dir/count\"\n"
                           "mv \"$dir/url.tmp\" \"$dir/url\"\n");
        QFile::setPermissions(stubDir.filePath(QStringLiteral("xdg-open")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.set("PATH", stubDir.path().toUtf8() + ':' + qgetenv("PATH"));
    }

    // The call is delivered on a later turn of the loop and the stub runs in a
    // process of its own: keep the loop turning until the stub has written.
    QByteArray receivedUrl() const {
        const QString path = stubDir.filePath(QStringLiteral("url"));
        waitUntil([&] { return QFile::exists(path); }, std::chrono::seconds(10), std::chrono::milliseconds(20));
        return TestEnv::readFile(path);
    }
    QByteArray argumentCount() const { return TestEnv::readFile(stubDir.filePath(QStringLiteral("count"))); }

    QTemporaryDir stubDir;
};

TEST_F(OpenUrlTest, AddressReachesXdgOpenAsItsOneArgument) {
    const std::string url = "https://\xe4\xbe\x8b\xe3\x81\x88.test/p\xc3\xa4th?q=\xc3\xbc&x=1 2;$(touch pwned)'\"";
    EXPECT_TRUE(call("openUrl", ValueMap{{"url", url}}).isNull());
    EXPECT_EQ(receivedUrl(), QByteArray::fromStdString(url));
    EXPECT_EQ(argumentCount(), "1");
    EXPECT_FALSE(QFile::exists(stubDir.filePath(QStringLiteral("pwned"))));
}

TEST_F(OpenUrlTest, HelperOpensTheDownloadPage) {
    Async::waitFor(PluginHelper::openUrl());
    EXPECT_EQ(receivedUrl(), Provisioning::text("/webview2DownloadUrl").toUtf8());
}

TEST_F(OpenUrlTest, ArgumentWithoutUrlIsAnErrorReply) {
    EXPECT_THROW(call("openUrl", "https://app.lumora.test/"), PlatformException);
    EXPECT_THROW(call("openUrl", ValueMap{{"url", int32_t{1}}}), PlatformException);
}
}  // namespace
