// The page's prefers-color-scheme follows the desktop from the program's
// start: a stand-in settings portal on the program's own session bus that
// prefers dark makes it dark; config.ini's ColorScheme = light, or no portal
// at all, leaves it light.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "support/dbus_session.h"
#include "support/journey.h"
#include "support/settings_portal.h"
#include "support/test_env.h"

namespace {
class ColorSchemeJourney : public Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        if (IsSkipped()) return;
        bus = std::make_unique<DBusSession>();
        program->setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
        // Nothing of the test machine's own desktop.
        program->setEnvironment(QStringLiteral("GTK_THEME"), QString());
    }

    // What the simulator's colour scheme page saw once the program opened it.
    std::optional<bool> pageSawDark() {
        program->start({QStringLiteral("https://app.lumora.test/app/try/color-scheme")});
        const auto record = sim->waitForRequest([](const ServiceSim::Record& r) {
            if (r["method"] != "POST" || r["path"] != "/app/events") return false;
            const auto body = nlohmann::json::parse(r["body"].get<std::string>(), nullptr, false);
            return body.is_object() && body.value("event", "") == "color-scheme";
        });
        if (record.is_null()) return std::nullopt;
        return nlohmann::json::parse(record["body"].get<std::string>())["dark"].get<bool>();
    }

    std::unique_ptr<DBusSession> bus;
};

TEST_F(ColorSchemeJourney, ADarkDesktopGivesTheServicePageDark) {
    const SettingsPortal portal(bus->address(), 1);
    EXPECT_EQ(pageSawDark(), true);
}

TEST_F(ColorSchemeJourney, ConfiguredLightWinsOverADarkDesktop) {
    const SettingsPortal portal(bus->address(), 1);
    TestEnv::writeFile(program->file(QStringLiteral("config.ini")), "[Main]\nColorScheme = light\n");
    EXPECT_EQ(pageSawDark(), false);
}

TEST_F(ColorSchemeJourney, NoPortalAndNoDarkThemeGivesLight) { EXPECT_EQ(pageSawDark(), false); }
}  // namespace
