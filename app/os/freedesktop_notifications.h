#pragma once
// Notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), with the tray's message
// where no service answers. Used on Linux.

#include <QDBusConnection>
#include <QStringList>
#include <map>
#include <optional>

#include "os/desktop_notifications.h"

class FreedesktopNotifications : public DesktopNotifications {
    Q_OBJECT

public:
    explicit FreedesktopNotifications(QDBusConnection bus);
    ~FreedesktopNotifications() override;

    // The service is on the bus, or the bus starts it on demand, or a tray is there.
    bool available() override;
    QCoro::Task<std::unique_ptr<ShownNotification>> show(DesktopNotification notification) override;

private slots:
    void _onActionInvoked(uint id, const QString& action);
    void _onNotificationClosed(uint id, uint reason);

private:
    class BusNotification;
    bool _serviceOnBus();
    QCoro::Task<QStringList> _capabilities();
    void _close(uint id);

    QDBusConnection _bus;
    TrayNotifications _tray;
    std::optional<QStringList> _knownCapabilities;
    std::map<uint, BusNotification*> _shown;
};
