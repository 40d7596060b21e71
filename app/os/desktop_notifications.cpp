#include "os/desktop_notifications.h"

#include <QTimer>

#include "os/freedesktop_notifications.h"
#include "os/tray_manager.h"

QImage DesktopNotifications::programIcon() {
    return QImage(QStringLiteral(":/assets/images/logo.png"));
}

DesktopNotifications& DesktopNotifications::instance() {
    if (DesktopNotifications* replacement = Replaceable<DesktopNotifications>::replacement())
        return *replacement;
#if defined(Q_OS_WIN)
    static auto* real = new TrayNotifications();
#else
    static auto* real = new FreedesktopNotifications(QDBusConnection::sessionBus());
#endif
    return *real;
}

// The message on screen; the tray tells of a click, and the message goes
// when its time is up or another takes its place.
class TrayNotifications::Message : public ShownNotification {
public:
    explicit Message(QObject* context) {
        _expiry.setSingleShot(true);
        _expiry.setInterval(TrayManager::kMessageShownMs);
        connect(&_expiry, &QTimer::timeout, this, &Message::_end);
        connect(&TrayManager::instance(), &TrayManager::messageClicked, this, [this] {
            if (!_over) {
                emit clicked();
                _end();
            }
        });
        connect(context, &QObject::destroyed, this, [this] { _over = true; });
        _expiry.start();
    }
    // The tray cannot take a message back: it only stops speaking for it.
    void close() override {
        _over = true;
        _expiry.stop();
    }
    void putAside() { _end(); }

private:
    void _end() {
        if (std::exchange(_over, true)) return;
        _expiry.stop();
        emit closed();
    }

    QTimer _expiry;
    bool _over = false;
};

TrayNotifications::TrayNotifications() = default;

bool TrayNotifications::available() { return TrayManager::instance().isAvailable(); }

QCoro::Task<std::unique_ptr<ShownNotification>> TrayNotifications::show(
    DesktopNotification notification) {
    const QImage icon = notification.icon.isNull() ? programIcon() : notification.icon;
    if (!TrayManager::instance().showMessage(notification.title, notification.body, icon))
        co_return std::unique_ptr<ShownNotification>();
    if (_current) _current->putAside();
    auto message = std::make_unique<Message>(this);
    _current = message.get();
    co_return std::unique_ptr<ShownNotification>(std::move(message));
}
