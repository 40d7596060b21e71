// A page's notifications in the real engine, shown by a stand-in notification
// service on a private session bus: they arrive with their texts and icon, a
// click brings the window forward and reaches the page, either side's close
// reaches the page; with no service the tray shows them, and with no tray
// either the page hears that nothing was shown.
#include <gtest/gtest.h>

#include <QFile>

#include "core/config.h"
#include "desktop/notification_helper.h"
#include "os/freedesktop_notifications.h"
#include "support/config_fixture.h"
#include "support/engine_harness.h"
#include "support/fake_permission_questions.h"
#include "support/fake_tray_manager.h"
#include "support/fake_window_manager.h"
#include "support/https_suite.h"
#include "support/notification_service.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {
const QString kPage = QStringLiteral("https://app.lumora.test/app/try/notifications");

// The page is read from the source tree, with an empty JSON object as its configuration. If the
// file can't be opened, a short text is served instead, which has none of the script functions the
// tests call.
std::string tryPage() {
    QFile file(QStringLiteral(LUMORA_SOURCE_DIR "/tools/service_sim/web/try-notifications.html"));
    if (!file.open(QIODevice::ReadOnly)) return "no page";
    return file.readAll().replace("{{CONFIG}}", "{}").toStdString();
}

class NotificationsTest : public HttpsSuiteOf<ConfigFixture> {
protected:
    // The server is started once for the suite, with its routes given at the start. Posts to
    // /app/events are answered with an empty 204.
    static void SetUpTestSuite() {
        startServer([](httplib::Server& routes) {
            routes.Get("/app/try/notifications",
                       [](const httplib::Request&, httplib::Response& res) {
                           res.set_content(tryPage(), "text/html");
                       });
            routes.Post("/app/events",
                        [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
        });
        NotificationHelper::init();
    }
    static void TearDownTestSuite() {
        // The service is static, so without this it would last until the program's static objects
        // are destroyed.
        service.reset();
        HttpsSuiteOf<ConfigFixture>::TearDownTestSuite();
    }

    void SetUp() override {
        HttpsSuiteOf<ConfigFixture>::SetUp();
        // A skip in the base class only leaves the base's SetUp, so it has to be checked again
        // here before the engine is started.
        if (IsSkipped()) return;
        init();
        EngineHarness::initOnce();
        // One service for the suite: its ids go on from test to test.
        if (!service) service = std::make_unique<NotificationService>();
        // With the tray off, the service is the one way to show a notification; the test of the
        // tray turns it on itself.
        tray.available = false;
        useBus(service->bus());
    }
    // The page goes before the notifier, so anything it still does to its notifications while
    // closing finds the notifier in place.
    void TearDown() override {
        questions.closeAll();
        view.reset();
        notifier.reset();
        HttpsSuiteOf<ConfigFixture>::TearDown();
    }

    void useBus(const QDBusConnection& bus) {
        // The reset is not redundant: the assignment alone would build the new Notifier before
        // destroying the old one, and the old scope would then end after the new one had begun.
        notifier.reset();
        notifier = std::make_unique<Notifier>(bus);
    }
    void open() {
        view = std::make_unique<MainView>(host, kPage);
        ASSERT_TRUE(view->loaded());
    }
    // The page's answer to its request, with the user allowing when asked.
    json allow() {
        // The trailing ", 0" makes the script's value a plain 0, whatever allowNotifications
        // itself returns.
        view->eval(QStringLiteral("window.allowNotifications(), 0"));
        // Waits for either outcome, because a page can get its answer without the user being
        // asked, as when nothing can show a notification. Waiting for a question alone would then
        // run into the time-out.
        waitUntil([&] { return !questions.open.empty() || permissionEvents() > 0; });
        if (!questions.open.empty()) questions.answer(true);
        waitUntil([&] { return permissionEvents() > 0; });
        return view->eval(QStringLiteral("Notification.permission")).value_or(json());
    }
    // Counts as 0 while the script gives no result, so the waits built on it simply go on polling.
    int permissionEvents() {
        return view
            ->eval(QStringLiteral(
                "window.notificationEvents.filter(e => e.what === 'permission').length"))
            .value_or(json(0))
            .get<int>();
    }
    // The page's notification number, for notify(title, body, options).
    int notify(const QString& arguments) {
        // The arguments are pasted in as JavaScript source, so the caller does the quoting:
        // "'Plain', 'No icon', {icon: ''}" becomes window.notify('Plain', 'No icon', {icon: ''}).
        return view->eval(QStringLiteral("window.notify(") + arguments + u')')
            .value_or(json(0))
            .get<int>();
    }
    // What the page heard of its notification `id`, once it heard `until`.
    std::vector<std::string> heard(int id, const std::string& until,
                                   std::chrono::milliseconds timeout = 10s) {
        std::vector<std::string> events;
        waitUntil(
            [&] {
                // The page's whole list is read anew at each poll, so the earlier copy has to go
                // or events would appear twice. After a time-out, whatever was heard is still
                // returned, and the callers see the gap when they compare the full list.
                events.clear();
                const json all =
                    view->eval(QStringLiteral("window.notificationEvents")).value_or(json::array());
                for (const auto& event : all)
                    if (event.value("id", 0) == id) events.push_back(event.value("what", ""));
                return std::find(events.begin(), events.end(), until) != events.end();
            },
            timeout);
        return events;
    }
    // The service's id of the notification it got last, once it has `count`.
    uint desktopId(std::size_t count) {
        // Relies on the service numbering its notifications from 1 in the order they came, so the
        // latest id equals the number of calls. The service is shared by the suite, hence `before`
        // in the tests: with 4 earlier calls, a test's first notification has id 5. After a
        // time-out the number returned is smaller than `count`.
        waitUntil([&] { return service->notifyCalls().size() >= count; });
        return uint(service->notifyCalls().size());
    }

    struct Notifier {
        explicit Notifier(const QDBusConnection& bus) : real(bus), scope(real) {}
        // Must be declared before `scope`, which refers to it: members are built in this order and
        // destroyed in reverse.
        FreedesktopNotifications real;
        Replaceable<DesktopNotifications>::Scoped scope;
    };

    static inline std::unique_ptr<NotificationService> service;
    FakeTrayManager tray;
    FakeWindowManager window;
    FakePermissionQuestions questions;
    // Refers to `questions`, so it has to stay below it.
    PermissionQuestions::Registration registration{questions};
    std::unique_ptr<Notifier> notifier;
    HostRecorder host;
    std::unique_ptr<MainView> view;
};

TEST_F(NotificationsTest, ArrivesWithItsTitleBodyAndIconOrTheProgramsIcon) {
    open();
    ASSERT_EQ(allow(), json("granted"));
    EXPECT_EQ(questions.asked.size(), 1u);
    const std::size_t before = service->notifyCalls().size();
    const int edit = notify(
        QStringLiteral("'Ada edited \"Launch plan\"', 'Moved 3 topics <b>under</b> Marketing'"));
    EXPECT_EQ(heard(edit, "show"), std::vector<std::string>{"show"});
    // An ASSERT, because back() on the next line needs a call to have arrived.
    ASSERT_EQ(desktopId(before + 1), before + 1);
    const auto arrived = service->notifyCalls().back();
    EXPECT_EQ(arrived.appName, QStringLiteral("Lumora"));
    EXPECT_EQ(arrived.summary, QStringLiteral("Ada edited \"Launch plan\""));
    // The service reads markup: the page's text stays text.
    EXPECT_EQ(arrived.body, QStringLiteral("Moved 3 topics &lt;b&gt;under&lt;/b&gt; Marketing"));
    // "default" is the action a desktop invokes when the notification itself is clicked; without
    // it a click would reach nobody.
    EXPECT_TRUE(arrived.actions.contains(QStringLiteral("default")));
    EXPECT_EQ(arrived.image, QSize(64, 64));

    const int plain = notify(QStringLiteral("'Plain', 'No icon', {icon: ''}"));
    EXPECT_EQ(heard(plain, "show"), std::vector<std::string>{"show"});
    ASSERT_EQ(desktopId(before + 2), before + 2);
    const QImage program = DesktopNotifications::programIcon();
    // boundedTo takes the smaller value for each side: an icon of 512 by 512 is expected as 256 by
    // 256, while one of 64 by 64 keeps its size.
    EXPECT_EQ(service->notifyCalls().back().image, program.size().boundedTo(QSize(256, 256)));
}

TEST_F(NotificationsTest, ItsDefaultActionBringsTheWindowForwardAndReachesThePage) {
    open();
    ASSERT_EQ(allow(), json("granted"));
    const std::size_t before = service->notifyCalls().size();
    const int edit = notify(QStringLiteral("'Ada edited', 'Moved a topic'"));
    ASSERT_EQ(heard(edit, "show"), std::vector<std::string>{"show"});
    const uint id = desktopId(before + 1);
    // Forgets earlier calls, so a "show" found at the end comes from the actions invoked below.
    window.calls.clear();
    service->invokeAction(id, QStringLiteral("other"));
    // That nothing happens can't be waited for, so a wrong reaction gets 300 ms to appear before
    // the events are read.
    runEventLoopFor(300ms);
    EXPECT_EQ(heard(edit, "click", 0ms), std::vector<std::string>{"show"});
    service->invokeAction(id);
    EXPECT_EQ(heard(edit, "click"), (std::vector<std::string>{"show", "click"}));
    EXPECT_TRUE(window.calls.contains(QStringLiteral("show")))
        << window.calls.join(u',').toStdString();
}

TEST_F(NotificationsTest, ThePagesCloseAndTheDesktopsBothReachThePage) {
    open();
    ASSERT_EQ(allow(), json("granted"));
    const std::size_t before = service->notifyCalls().size();
    const int first = notify(QStringLiteral("'First', 'closed by the page'"));
    ASSERT_EQ(heard(first, "show"), std::vector<std::string>{"show"});
    const uint firstId = desktopId(before + 1);
    view->eval(QStringLiteral("window.closeNotification(") + QString::number(first) + u')');
    EXPECT_EQ(heard(first, "close"), (std::vector<std::string>{"show", "close"}));
    // Taken off the desktop too.
    EXPECT_TRUE(waitUntil([&] {
        const auto closed = service->closeCalls();
        return std::find(closed.begin(), closed.end(), firstId) != closed.end();
    }));

    const int second = notify(QStringLiteral("'Second', 'dismissed on the desktop'"));
    ASSERT_EQ(heard(second, "show"), std::vector<std::string>{"show"});
    // The second notification of this test, hence `before` + 2. This time the close starts at the
    // desktop, and the page must hear the same events as for its own.
    service->dismiss(desktopId(before + 2));
    EXPECT_EQ(heard(second, "close"), (std::vector<std::string>{"show", "close"}));
}

TEST_F(NotificationsTest, WithNoServiceTheTrayShowsItAndItsClickReachesThePage) {
    const DBusSession empty;
    // A bus of its own on which no notification service was started. The connection is known by
    // its name, under which it is closed at the end.
    useBus(QDBusConnection::connectToBus(empty.address(), QStringLiteral("no-service")));
    tray.available = true;
    tray.showsMessages = true;
    open();
    ASSERT_EQ(allow(), json("granted"));
    const int edit = notify(QStringLiteral("'Ada edited', 'Moved a topic'"));
    EXPECT_EQ(heard(edit, "show"), std::vector<std::string>{"show"});
    EXPECT_EQ(tray.messages, QStringList{QStringLiteral("Ada edited\nMoved a topic")});
    window.calls.clear();
    tray.clickMessage();
    // A click on the tray's message is followed by a close, whereas the service's action above is
    // expected to give the click alone.
    EXPECT_EQ(heard(edit, "close"), (std::vector<std::string>{"show", "click", "close"}));
    EXPECT_TRUE(window.calls.contains(QStringLiteral("show")));
    // The notifier uses the connection, so it goes first; TearDown's own reset then finds nothing
    // left to do.
    notifier.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("no-service"));
}

TEST_F(NotificationsTest, WithNothingToShowItThePageIsToldAndNeverHearsAShow) {
    open();
    ASSERT_EQ(allow(), json("granted"));
    // The service goes away while the page holds its permission: closed at once, never shown.
    const DBusSession empty;
    useBus(QDBusConnection::connectToBus(empty.address(), QStringLiteral("nothing")));
    const int late = notify(QStringLiteral("'Late', 'after the service went'"));
    // The list is compared whole, so a "show" before the close would fail here.
    EXPECT_EQ(heard(late, "close"), std::vector<std::string>{"close"});

    // Asked now, the page is refused without a question, and its
    // notifications fail as an unpermitted page's do.
    questions.asked.clear();
    // A new page has to ask again, which lets the refusal be seen at the moment of asking.
    // Clearing `asked` first drops the question counted when permission was granted.
    view.reset();
    open();
    EXPECT_EQ(allow(), json("denied"));
    EXPECT_TRUE(questions.asked.empty());
    const int refused = notify(QStringLiteral("'Refused', 'nothing shows it'"));
    EXPECT_EQ(heard(refused, "error"), std::vector<std::string>{"error"});
    // The refusal is the desktop's, not the user's: their answer stays.
    EXPECT_EQ(Config::getSitePermission(QStringLiteral("https://app.lumora.test"),
                                        QStringLiteral("notifications")),
              QStringLiteral("allow"));
    notifier.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("nothing"));
}

}  // namespace
