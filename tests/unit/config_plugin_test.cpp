// Start-up asks the native helper plugin for the screen and the region and
// starts without them when the plugin is missing or answers an error.
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "embedding/host/plugin_loader.h"
#include "core/config.h"
#include "desktop/plugin_registrant.h"
#include "support/config_fixture.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/xvfb_display.h"

namespace {
// What the code under test writes to stderr while the object lives.
class StderrCapture {
public:
    StderrCapture() : _saved(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        dup2(fileno(_file), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    QByteArray text() {
        restore();
        std::rewind(_file);
        QByteArray bytes;
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, _file)) bytes.append(buffer, static_cast<qsizetype>(n));
        return bytes;
    }

private:
    void restore() {
        if (_saved < 0) return;
        std::fflush(stderr);
        dup2(_saved, STDERR_FILENO);
        close(_saved);
        _saved = -1;
    }
    std::FILE* _file = std::tmpfile();
    int _saved;
};

class ConfigPluginTest : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        static XvfbDisplay screen(2560, 1440, 144);
        env.set("DISPLAY", screen.name().toUtf8());
        env.set("LC_ALL", "de_AT.UTF-8");
    }
    void TearDown() override {
        embedding::PluginLoader::destroyRegistrars();
        ConfigFixture::TearDown();
    }

    static void loadPlugin() { PluginRegistrant::registerPlugins(QStringLiteral(LUMORA_BINARY_DIR)); }
    std::vector<QString> errors() const { return log.messages(LogLevel::error); }

    ScopedEnv env;
    LogCapture log;
};

TEST_F(ConfigPluginTest, ScreenAndRegionComeFromThePlugin) {
    loadPlugin();
    init();
    ASSERT_TRUE(Config::screenSize());
    EXPECT_EQ(Config::screenSize()->width(), 2560 / 1.5);
    EXPECT_EQ(Config::screenSize()->height(), 960.0);
    EXPECT_EQ(Config::regionCode(), QStringLiteral("AT"));
    EXPECT_FALSE(Config::isMainland());
    EXPECT_TRUE(errors().empty());
}

TEST_F(ConfigPluginTest, MainlandRegionSelectsTheMainlandHosts) {
    env.set("LC_ALL", "zh_CN.UTF-8");
    loadPlugin();
    init();
    EXPECT_EQ(Config::regionCode(), QStringLiteral("CN"));
    EXPECT_TRUE(Config::isMainland());
}

TEST_F(ConfigPluginTest, ErrorReplyLeavesNoScreenSizeAndIsLogged) {
    env.set("DISPLAY", "");
    loadPlugin();
    init();
    EXPECT_FALSE(Config::screenSize());
    EXPECT_EQ(Config::regionCode(), QStringLiteral("AT"));
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_TRUE(errors()[0].contains(QStringLiteral("screen size")));
}

TEST_F(ConfigPluginTest, MissingPluginIsPrintedAndStartUpGoesOn) {
    QTemporaryDir empty;
    StderrCapture console;
    PluginRegistrant::registerPlugins(empty.path());
    EXPECT_TRUE(console.text().contains("zr_common_plugin"));

    init();
    EXPECT_FALSE(Config::screenSize());
    EXPECT_EQ(Config::regionCode(), QString());
    EXPECT_EQ(errors().size(), 2u);
}
}  // namespace
