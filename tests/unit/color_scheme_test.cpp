// The desktop's colour scheme as the program reads it at start-up: a
// stand-in settings portal on a private session bus first, then the GTK
// theme, then light; "light" and "dark" in config.ini win over both.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "os/color_scheme.h"
#include "support/dbus_session.h"
#include "support/scoped_env.h"
#include "support/settings_portal.h"

namespace {
struct Case {
    const char* name;
    std::optional<uint> portal;  // none: no portal on the bus
    const char* gtkThemeVariable;
    const char* settingsIni;  // gtk-3.0/settings.ini, or none
    const char* configured;
    ColorScheme expected;
};

class ColorSchemeTest : public testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        // The program's session bus is made once, on first use: this one.
        bus = std::make_unique<DBusSession>();
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
    }
    static void TearDownTestSuite() { bus.reset(); }

    static inline std::unique_ptr<DBusSession> bus;
};

TEST_P(ColorSchemeTest, ChoosesAsTheDesktopAndTheConfigurationSay) {
    const Case& c = GetParam();
    QTemporaryDir config;
    ScopedEnv env;
    env.set("XDG_CONFIG_HOME", config.path().toUtf8());
    env.set("GTK_THEME", c.gtkThemeVariable);
    if (c.settingsIni) {
        ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("gtk-3.0")));
        QFile file(config.filePath(QStringLiteral("gtk-3.0/settings.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.settingsIni);
    }
    std::unique_ptr<SettingsPortal> portal;
    if (c.portal) portal = std::make_unique<SettingsPortal>(bus->address(), *c.portal);

    EXPECT_EQ(ColorSchemes::choose(QString::fromUtf8(c.configured)), c.expected);
    EXPECT_EQ(ColorSchemes::current(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ColorSchemeTest,
    testing::Values(
        Case{"PortalPrefersDark", 1u, "", nullptr, "", ColorScheme::dark},
        Case{"PortalPrefersLightOverADarkTheme", 2u, "Adwaita-dark", nullptr, "system", ColorScheme::light},
        Case{"PortalWithoutPreferenceLeavesItToTheTheme", 0u, "Adwaita-dark", nullptr, "", ColorScheme::dark},
        Case{"NoPortalDarkThemeVariable", std::nullopt, "Adwaita:dark", nullptr, "", ColorScheme::dark},
        Case{"NoPortalDarkThemeInSettings", std::nullopt, "", "[Settings]\ngtk-theme-name=Arc-Dark\n", "", ColorScheme::dark},
        Case{"NoPortalLightTheme", std::nullopt, "", "[Settings]\ngtk-theme-name=Adwaita\n", "", ColorScheme::light},
        Case{"NothingToGoBy", std::nullopt, "", nullptr, "", ColorScheme::light},
        Case{"ConfiguredLightOverADarkPortal", 1u, "", nullptr, "light", ColorScheme::light},
        Case{"ConfiguredDarkOverALightDesktop", 2u, "", nullptr, " Dark ", ColorScheme::dark}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
}  // namespace
