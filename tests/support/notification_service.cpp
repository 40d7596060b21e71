/*
 * Runs a mocked notification daemon as a child process on a private bus and talks to it over
 * D-Bus. The constructor connects the test to the bus, starts the mock with the bus address in its
 * environment, and polls until the service name is registered. After that, reads go through
 * _calls(), which fetches the recorded arguments of one method, and signals go out through
 * _emit(). Both block until the mock replies. Nothing is cached here, so a read shows what the
 * mock has recorded by then.
 */
#include "support/notification_service.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcessEnvironment>
#include <stdexcept>

#include "support/event_loop.h"

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");
// The Debian interpreter that has the mock, not one earlier on PATH.
const QString kPython = QStringLiteral("/usr/bin/python3");

// Qt keeps connections by name for the whole process and hands back the existing one for a name in
// use. A new number each time keeps a second service from getting the first one's bus.
QString connectionName() {
    static int count = 0;
    return QStringLiteral("notification-service-%1").arg(++count);
}

// One argument of a recorded call, as plain Qt values.
QVariant plain(const QVariant& value) {
    // Unwraps variants inside variants until something else is left. A container still in its
    // marshalled form comes back as a QDBusArgument, which the caller has to unpack.
    if (value.canConvert<QDBusVariant>()) return plain(value.value<QDBusVariant>().variant());
    return value;
}
}  // namespace

NotificationService::NotificationService()
    : _connection(QDBusConnection::connectToBus(_session.address(), connectionName())) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set for the child alone: --session makes the mock take its name on this bus, while the test
    // process's own environment stays as it was.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _session.address());
    _process.setProcessEnvironment(environment);
    // It prints every call, icons byte by byte.
    _process.setStandardOutputFile(QProcess::nullDevice());
    // Errors of the interpreter still reach the test's output, which helps when the mock does not
    // start.
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _process.start(kPython,
                   {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                    QStringLiteral("--template"), QStringLiteral("notification_daemon")});
    if (!_process.waitForStarted(5000))
        throw std::runtime_error("cannot start python3-dbusmock (scripts/setup installs it)");
    // Also stops waiting when the process has ended, so a failed start is noticed at once and not
    // after 20 seconds. That is why the state is checked again below.
    const bool up = waitUntil(
        [&] {
            return _process.state() != QProcess::Running ||
                   _connection.interface()->isServiceRegistered(kService).value();
        },
        std::chrono::seconds(20), std::chrono::milliseconds(50));
    if (!up || _process.state() != QProcess::Running)
        throw std::runtime_error("the notification service did not come up");
}

NotificationService::~NotificationService() {
    QDBusConnection::disconnectFromBus(_connection.name());
    _process.terminate();
    // Three seconds to end by itself, then it is killed; the last wait lets QProcess collect the
    // ended process before it is destroyed.
    if (!_process.waitForFinished(3000)) _process.kill();
    _process.waitForFinished(1000);
}

QList<QVariant> NotificationService::_calls(const QString& method) const {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kMock, QStringLiteral("GetMethodCalls"));
    call << method;
    const QDBusMessage reply = _connection.call(call);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw std::runtime_error("the mock gave no calls");
    // a(tav): the time of each call and its arguments.
    QList<QVariant> calls;
    const QDBusArgument records = reply.arguments().value(0).value<QDBusArgument>();
    records.beginArray();
    while (!records.atEnd()) {
        quint64 time = 0;
        QVariantList arguments;
        // The reads must follow the signature's order, so the time is read only to get to the
        // arguments behind it.
        records.beginStructure();
        records >> time >> arguments;
        records.endStructure();
        // push_back keeps the list together as one element per call; append would have an overload
        // that joins the lists.
        calls.push_back(arguments);
    }
    records.endArray();
    return calls;
}

std::vector<NotificationService::Notify> NotificationService::notifyCalls() const {
    std::vector<Notify> notifies;
    for (const QVariant& call : _calls(QStringLiteral("Notify"))) {
        // Positions follow the Notify method's parameters; 2 (the icon) and 7 (the timeout) are
        // not kept. value() gives an invalid variant past the end, so a missing argument reads as
        // empty or 0.
        const QVariantList arguments = call.toList();
        Notify notify;
        notify.appName = plain(arguments.value(0)).toString();
        notify.replacesId = plain(arguments.value(1)).toUInt();
        notify.summary = plain(arguments.value(3)).toString();
        notify.body = plain(arguments.value(4)).toString();
        const QVariant actions = plain(arguments.value(5));
        // The list may arrive still marshalled or already as a Qt list, and both forms are
        // accepted; the hints below are handled the same way.
        notify.actions = actions.canConvert<QDBusArgument>()
                             ? qdbus_cast<QStringList>(actions.value<QDBusArgument>())
                             : actions.toStringList();
        const QVariant hints = plain(arguments.value(6));
        const QVariantMap map = hints.canConvert<QDBusArgument>()
                                    ? qdbus_cast<QVariantMap>(hints.value<QDBusArgument>())
                                    : hints.toMap();
        if (map.contains(QStringLiteral("image-data"))) {
            const QDBusArgument image =
                plain(map.value(QStringLiteral("image-data"))).value<QDBusArgument>();
            int width = 0, height = 0;
            // Width and height are the first two fields of the structure; the rest, pixel bytes
            // included, is left unread.
            image.beginStructure();
            image >> width >> height;
            image.endStructure();
            notify.image = QSize(width, height);
        }
        notifies.push_back(notify);
    }
    return notifies;
}

std::vector<uint> NotificationService::closeCalls() const {
    std::vector<uint> ids;
    for (const QVariant& call : _calls(QStringLiteral("CloseNotification")))
        ids.push_back(plain(call.toList().value(0)).toUInt());
    return ids;
}

void NotificationService::_emit(const QString& name, const QString& signature,
                                const QVariantList& arguments) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kMock, QStringLiteral("EmitSignal"));
    // The service's name is also its interface name. The signal's arguments travel as one list,
    // and the signature tells the mock which D-Bus types to give them.
    call << kService << name << signature << QVariant::fromValue(arguments);
    const QDBusMessage reply = _connection.call(call);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw std::runtime_error(reply.errorMessage().toStdString());
}

void NotificationService::invokeAction(uint id, const QString& action) {
    // "us" is an unsigned id and a string: for the first notification, ActionInvoked(1,
    // "default").
    _emit(QStringLiteral("ActionInvoked"), QStringLiteral("us"), {id, action});
}

void NotificationService::dismiss(uint id) {
    _emit(QStringLiteral("NotificationClosed"), QStringLiteral("uu"), {id, 2u});
}
