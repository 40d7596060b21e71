// The program on a Linux desktop, in a D-Bus session of the test's own:
// xdg-open hands a lumora: link to the running program through the desktop
// entry that xdg-mime made the handler; a tray host that speaks the
// StatusNotifierItem protocol gets the icon, and the four items of its menu
// work when called over D-Bus.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/dbus_session.h"
#include "support/event_loop.h"
#include "support/journey.h"
#include "support/test_env.h"

namespace {
using namespace std::chrono_literals;

// The exit code stays -1 unless the tool ended by itself, so a timeout, a crash and a tool that
// never started all fail a check against 0.
struct ToolResult {
    int exitCode = -1;
    QString output;
};

// Blocks the test's thread until the tool ends. No event loop turns meanwhile, so the tool may
// talk to the program but not to a D-Bus object living in this thread, such as the watcher below.
ToolResult run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    // Error text joins the output, so a failed check can print the tool's own reason.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolResult result;
    // Also false when the tool could not be started; the kill then does nothing. Either way the
    // result goes back with -1 and no output.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(3000);
        return result;
    }
    result.output = QString::fromUtf8(process.readAll());
    // After a crash the process's exit code means nothing, so -1 is kept.
    if (process.exitStatus() == QProcess::NormalExit) result.exitCode = process.exitCode();
    return result;
}

}  // namespace

// The smallest tray host: it takes the items that register and says a host is there.
class StatusNotifierWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    // A named connection of its own to the given bus keeps the watcher off the desktop session's
    // bus.
    explicit StatusNotifierWatcher(const QString& address)
        : _bus(QDBusConnection::connectToBus(address, QStringLiteral("lumora-test-watcher"))) {
        if (!_bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")) ||
            !_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                 QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                     QDBusConnection::ExportAllProperties))
            throw std::runtime_error("cannot register the watcher: " + _bus.lastError().message().toStdString());
    }
    // Frees the connection name. Without this, the next watcher asking for the same name would get
    // the old connection instead of one to its own bus.
    ~StatusNotifierWatcher() override { QDBusConnection::disconnectFromBus(QStringLiteral("lumora-test-watcher")); }

    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return _items; }

public slots:
    // Must be called over D-Bus, because the sender is known only while such a call is being
    // handled. The items are kept in order of arrival, and one that registers twice is listed
    // twice.
    void RegisterStatusNotifierItem(const QString& service) {
        // Some items name their object path only; the sender is then the service.
        _items << (service.startsWith(u'/') ? message().service() : service);
        // Announces the stored form, so listeners get a service name even when the item sent a
        // path.
        emit StatusNotifierItemRegistered(_items.last());
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QDBusConnection _bus;
    QStringList _items;
};

namespace {

class Desktop : public Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        // A skip in the base only returns from the base's function, so it has to be checked again
        // here.
        if (IsSkipped()) return;
        bus = std::make_unique<DBusSession>();
        // The address must be set before the program starts, as a running process does not see
        // later changes; the tests therefore start it themselves.
        program->setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
    }

    // gdbus on the test's bus; its text answer.
    QString call(const QString& service, const QString& path, const QString& method, const QStringList& arguments) {
        auto env = QProcessEnvironment::systemEnvironment();
        // The bare "--" ends the options, so an argument such as the -1 for GetLayout is not taken
        // for one.
        const auto result = run(QStringLiteral("gdbus"),
                                QStringList{QStringLiteral("call"), QStringLiteral("--address"), bus->address(),
                                            QStringLiteral("--dest"), service, QStringLiteral("--object-path"), path,
                                            QStringLiteral("--method"), method, QStringLiteral("--")} +
                                    arguments,
                                env);
        // A failed call is recorded but does not stop the test; it still counts when the call is
        // part of a poll that later succeeds.
        EXPECT_EQ(result.exitCode, 0) << method.toStdString() << ": " << result.output.toStdString();
        return result.output;
    }


    std::unique_ptr<DBusSession> bus;
};

TEST_F(Desktop, XdgOpenHandsALumoraLinkToTheRunningProgram) {
    // The entry as the package installs it, its command on the PATH.
    QTemporaryDir dir;
    const QString applications = dir.filePath(QStringLiteral("share/applications"));
    ASSERT_TRUE(QDir().mkpath(applications) && QDir().mkpath(dir.filePath(QStringLiteral("bin"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(LUMORA_SOURCE_DIR "/packaging/com.corvane.lumora.desktop"),
                            applications + QStringLiteral("/com.corvane.lumora.desktop")));
    ASSERT_TRUE(QFile::link(LumoraProcess::binaryPath(), dir.filePath(QStringLiteral("bin/lumora"))));

    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), program->dataHome());
    // The test's entry is found first, while the system's own data stays reachable.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), dir.filePath(QStringLiteral("share")) + QStringLiteral(":/usr/share"));
    // The default handler is recorded in the temporary folder, not in the tester's own
    // configuration.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("PATH"), dir.filePath(QStringLiteral("bin")) + u':' + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const QString scheme = QStringLiteral("x-scheme-handler/lumora");
    const auto made = run(QStringLiteral("xdg-mime"), {QStringLiteral("default"), QStringLiteral("com.corvane.lumora.desktop"), scheme}, env);
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    const auto handler = run(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), scheme}, env);
    EXPECT_EQ(handler.output.trimmed(), QStringLiteral("com.corvane.lumora.desktop"));

    startAndWaitForHome();
    // Forgets what the start page requested, so only the link can satisfy the check below.
    sim->clearRequests();
    const auto opened = run(QStringLiteral("xdg-open"), {QStringLiteral("lumora://app/docs/w3lc0me?via=xdg-open")}, env);
    EXPECT_EQ(opened.exitCode, 0) << opened.output.toStdString();
    EXPECT_FALSE(pageRequest("/app/docs/w3lc0me", "via=xdg-open").is_null()) << "the running program did not load the link";
    EXPECT_TRUE(program->running());
}

TEST_F(Desktop, StatusNotifierHostGetsTheIconAndItsFourItemsWork) {
    // The watcher has to own its name before the program starts, so that the icon finds a tray
    // host.
    StatusNotifierWatcher watcher(bus->address());
    startAndWaitForHome();
    ASSERT_TRUE(waitUntil([&] { return !watcher.items().isEmpty(); }, 15s)) << "the icon never registered";
    const QString item = watcher.items().first();

    const QString menuAnswer = call(item, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                    {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
    // From an answer like (<objectpath '/MenuBar'>,) this takes /MenuBar; without a match it is
    // empty and the next check prints the whole answer.
    const QString menu = QRegularExpression(QStringLiteral("objectpath '([^']+)'")).match(menuAnswer).captured(1);
    ASSERT_FALSE(menu.isEmpty()) << menuAnswer.toStdString();

    // The items by their labels; the menu is built once the window is up.
    QMap<QString, QString> ids;
    // The outcome of the wait is not checked here; the comparison of the labels after it decides.
    waitUntil([&] {
        const QString layout = call(item, menu, QStringLiteral("com.canonical.dbusmenu.GetLayout"),
                                    {QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("[]")});
        // For (5, {'label': <'Quit'>} the first pattern captures 5 and the properties, the second
        // Quit, which gives ids["Quit"] = "5". The type in front of the layout's revision number
        // keeps that from matching.
        static const QRegularExpression entry(QStringLiteral("\\((\\d+), \\{([^{}]*)\\}"));
        static const QRegularExpression label(QStringLiteral("'label': <'([^']*)'>"));
        // Each poll starts afresh, so no id from an earlier layout survives.
        ids.clear();
        for (const auto& match : entry.globalMatch(layout)) {
            const auto name = label.match(match.captured(2));
            // Entries without a label, such as separators, are left out.
            if (name.hasMatch()) ids[name.captured(1)] = match.captured(1);
        }
        return ids.size() >= 4;
    }, 15s, 200ms);
    // The map sorts its keys, so the expected list is alphabetical, not in menu order. A fifth
    // label would end the wait but fail here.
    ASSERT_EQ(ids.keys(), (QStringList{QStringLiteral("About"), QStringLiteral("Clear cache"), QStringLiteral("Quit"),
                                       QStringLiteral("Show Lumora")}));
    // Sends the click by the item's id; <0> is the event's data, written as a variant.
    const auto click = [&](const QString& label) {
        call(item, menu, QStringLiteral("com.canonical.dbusmenu.Event"),
             {ids[label], QStringLiteral("clicked"), QStringLiteral("<0>"), QStringLiteral("0")});
    };

    // Each dialog is closed before the next click, and Quit comes last because nothing can be
    // called after it.
    click(QStringLiteral("About"));
    closeDialog(QStringLiteral("^Lumora$"), QStringLiteral("Return"));
    click(QStringLiteral("Clear cache"));
    closeDialog(QStringLiteral("^Clear cache$"), QStringLiteral("Escape"));
    click(QStringLiteral("Show Lumora"));
    EXPECT_TRUE(program->running());
    click(QStringLiteral("Quit"));
    ASSERT_TRUE(program->waitForExit()) << "Quit did not end the program";
    EXPECT_EQ(program->exitCode(), 0);
}

}  // namespace

#include "desktop_test.moc"
