#include "os/freedesktop_notifications.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>
#include <QPointer>

#include "base/logger_helper.h"

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kLargestIcon = 256;

// The "image-data" hint: raw RGBA rows, as the service's protocol gives them.
struct NotificationImage {
    int width = 0;
    int height = 0;
    int rowStride = 0;
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray data;
};

QDBusArgument& operator<<(QDBusArgument& argument, const NotificationImage& image) {
    argument.beginStructure();
    argument << image.width << image.height << image.rowStride << image.hasAlpha
             << image.bitsPerSample << image.channels << image.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, NotificationImage& image) {
    argument.beginStructure();
    argument >> image.width >> image.height >> image.rowStride >> image.hasAlpha >>
        image.bitsPerSample >> image.channels >> image.data;
    argument.endStructure();
    return argument;
}

NotificationImage imageData(const QImage& icon) {
    QImage image = icon.convertToFormat(QImage::Format_RGBA8888);
    if (image.width() > kLargestIcon || image.height() > kLargestIcon)
        image =
            image.scaled(kLargestIcon, kLargestIcon, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    NotificationImage data;
    data.width = image.width();
    data.height = image.height();
    data.rowStride = int(image.bytesPerLine());
    data.data = QByteArray(reinterpret_cast<const char*>(image.constBits()),
                           qsizetype(image.sizeInBytes()));
    return data;
}

QCoro::Task<QDBusMessage> call(QDBusConnection bus, QDBusMessage message) {
    // Deleted later: the bus still reads the call after the watcher's signal.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message));
    if (!watcher->isFinished()) co_await qCoro(watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher->reply();
    watcher->deleteLater();
    co_return reply;
}

QDBusMessage method(const QString& name) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, name);
}
}  // namespace

Q_DECLARE_METATYPE(NotificationImage)

class FreedesktopNotifications::BusNotification : public ShownNotification {
public:
    BusNotification(FreedesktopNotifications* owner, uint id) : _owner(owner), _id(id) {}
    ~BusNotification() override {
        if (!_owner) return;
        if (const auto it = _owner->_shown.find(_id);
            it != _owner->_shown.end() && it->second == this)
            _owner->_shown.erase(it);
    }
    void close() override {
        if (_owner) _owner->_close(_id);
    }
    uint id() const { return _id; }
    // What the service said of it; the owner forgets it first.
    void clickedOnDesktop() { emit clicked(); }
    void closedOnDesktop() {
        _owner = nullptr;
        emit closed();
    }

private:
    QPointer<FreedesktopNotifications> _owner;
    uint _id;
};

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus) : _bus(std::move(bus)) {
    qDBusRegisterMetaType<NotificationImage>();
    _bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(_onActionInvoked(uint, QString)));
    _bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(_onNotificationClosed(uint, uint)));
}

FreedesktopNotifications::~FreedesktopNotifications() {
    for (const auto& [id, shown] : _shown) shown->closedOnDesktop();
}

bool FreedesktopNotifications::_serviceOnBus() {
    if (!_bus.isConnected()) return false;
    // The bus's own methods, asked by name: "interface" is a macro on Windows.
    const auto ask = [this](const QString& name, const QVariantList& arguments) {
        QDBusMessage question = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), name);
        question.setArguments(arguments);
        return _bus.call(question).arguments().value(0);
    };
    return ask(QStringLiteral("NameHasOwner"), {kService}).toBool() ||
           ask(QStringLiteral("ListActivatableNames"), {}).toStringList().contains(kService);
}

bool FreedesktopNotifications::available() { return _serviceOnBus() || _tray.available(); }

QCoro::Task<QStringList> FreedesktopNotifications::_capabilities() {
    if (!_knownCapabilities) {
        auto asked = call(_bus, method(QStringLiteral("GetCapabilities")));
        const QDBusMessage reply = co_await std::move(asked);
        if (reply.type() != QDBusMessage::ReplyMessage) co_return QStringList();
        _knownCapabilities = reply.arguments().value(0).toStringList();
    }
    co_return *_knownCapabilities;
}

QCoro::Task<std::unique_ptr<ShownNotification>> FreedesktopNotifications::show(
    DesktopNotification notification) {
    QPointer<FreedesktopNotifications> self(this);
    const QStringList capabilities = co_await _capabilities();
    if (!self) co_return std::unique_ptr<ShownNotification>();
    uint replaces = 0;
    if (auto* earlier = dynamic_cast<BusNotification*>(notification.replacing))
        replaces = earlier->id();
    // Servers that read markup in the body would read the page's text as markup.
    const QString body = capabilities.contains(u"body-markup") ? notification.body.toHtmlEscaped()
                                                               : notification.body;
    QVariantMap hints;
    hints.insert(QStringLiteral("image-data"),
                 QVariant::fromValue(
                     imageData(notification.icon.isNull() ? programIcon() : notification.icon)));
    if (!QGuiApplication::desktopFileName().isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName());
    QDBusMessage notify = method(QStringLiteral("Notify"));
    notify << QCoreApplication::applicationName() << replaces << QString() << notification.title
           << body << QStringList{QStringLiteral("default"), QString()} << hints << -1;
    auto notified = call(_bus, notify);
    const QDBusMessage reply = co_await std::move(notified);
    if (!self) co_return std::unique_ptr<ShownNotification>();
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        const uint id = reply.arguments().first().toUInt();
        // The same id again when it took an earlier one's place.
        if (const auto earlier = _shown.find(id); earlier != _shown.end()) {
            BusNotification* replaced = earlier->second;
            _shown.erase(earlier);
            replaced->closedOnDesktop();
        }
        auto shown = std::make_unique<BusNotification>(this, id);
        _shown[id] = shown.get();
        co_return std::unique_ptr<ShownNotification>(std::move(shown));
    }
    logger.w(QStringLiteral("notification service: ") + reply.errorName() +
             QStringLiteral(", trying the tray"));
    auto byTray = _tray.show(std::move(notification));
    co_return co_await std::move(byTray);
}

void FreedesktopNotifications::_close(uint id) {
    _shown.erase(id);
    _bus.asyncCall(method(QStringLiteral("CloseNotification")) << id);
}

void FreedesktopNotifications::_onActionInvoked(uint id, const QString& action) {
    if (action != u"default") return;
    if (const auto shown = _shown.find(id); shown != _shown.end())
        shown->second->clickedOnDesktop();
}

// Whatever the reason: expired, dismissed, or taken down by the service. One
// taken down by its own close() is forgotten already.
void FreedesktopNotifications::_onNotificationClosed(uint id, uint /*reason*/) {
    const auto shown = _shown.find(id);
    if (shown == _shown.end()) return;
    BusNotification* gone = shown->second;
    _shown.erase(shown);
    gone->closedOnDesktop();
}
