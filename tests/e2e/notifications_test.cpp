// A notification as a person meets it in the program, with a stand-in
// notification service on the program's session bus: the program asks, the
// notification reaches the desktop with the page's texts, and a click on it
// reaches the page. (Without a window manager the X server's focus cannot
// tell a raised window; the engine test sees the window brought forward.)
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/event_loop.h"
#include "support/journey.h"
#include "support/notification_service.h"

namespace {
using Json = nlohmann::json;
using namespace std::chrono_literals;

class Notifications : public Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        if (IsSkipped()) return;
        service = std::make_unique<NotificationService>();
        program->setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), service->address());
    }

    // The page's note of what became of a notification, once it came.
    std::optional<Json> waitForNote(const std::string& what) {
        const auto record =
            sim->waitForRequest([&](const auto& r) { return note(r, what).has_value(); }, 30s);
        if (record.is_null()) return std::nullopt;
        return note(record, what);
    }
    static std::optional<Json> note(const ServiceSim::Record& record, const std::string& what) {
        if (record["method"] != "POST" || record["path"] != "/app/events") return std::nullopt;
        const auto body = Json::parse(record["body"].get<std::string>(), nullptr, false);
        if (!body.is_object() || body.value("event", "") != "notification" ||
            body.value("what", "") != what)
            return std::nullopt;
        return body;
    }

    std::unique_ptr<NotificationService> service;
};

TEST_F(Notifications, ArrivesWithThePagesTextsAndAClickOnItReachesThePage) {
    program->start({QStringLiteral("lumora://app/try/notifications")});
    ASSERT_TRUE(waitForNote("ready").has_value()) << "the page never loaded";
    const auto window = mainWindow();
    // The launch window has turned into the main window.
    ASSERT_TRUE(waitUntil([&] { return XDesktop::geometry(window).width() > 1000; }, 20s, 100ms));
    // The page's first button asks; the program's question is answered Allow.
    XDesktop::key(window, {QStringLiteral("Tab"), QStringLiteral("Return")});
    closeDialog(QStringLiteral("^Lumora$"), QStringLiteral("Tab space"));
    const auto permission = waitForNote("permission");
    ASSERT_TRUE(permission.has_value());
    EXPECT_EQ(permission->value("text", ""), "granted");

    // The next one tells of a shared edit.
    XDesktop::key(window, {QStringLiteral("Tab"), QStringLiteral("Return")});
    ASSERT_TRUE(waitForNote("show").has_value());
    ASSERT_TRUE(waitUntil([&] { return !service->notifyCalls().empty(); }));
    const auto arrived = service->notifyCalls().front();
    EXPECT_EQ(arrived.summary, QStringLiteral("Ada edited \"Launch plan\""));
    EXPECT_EQ(arrived.body, QStringLiteral("Moved 1 topic under Marketing"));

    service->invokeAction(1);
    EXPECT_TRUE(waitForNote("click").has_value());
}

}  // namespace
