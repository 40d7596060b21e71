#pragma once
// A stand-in for the desktop's notification service (python3-dbusmock's
// notification daemon) on a private session bus of the test's own: it
// records what it was asked and plays what a user does with a notification.

#include <QDBusConnection>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "support/dbus_session.h"

class NotificationService {
public:
    struct Notify {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        QSize image;  // of the "image-data" hint; empty without one
    };

    // Starts the bus and the service on it and waits for its name; throws
    // when either does not come up.
    NotificationService();
    ~NotificationService();

    // A connection of the test process to the private bus.
    QDBusConnection bus() const { return _connection; }
    QString address() const { return _session.address(); }

    // Every Notify so far, in order; the id the service gave the n-th is n.
    std::vector<Notify> notifyCalls() const;
    // The ids of every CloseNotification so far.
    std::vector<uint> closeCalls() const;
    // A click on the notification (its "default" action), and its closing
    // by the user (reason 2).
    void invokeAction(uint id, const QString& action = QStringLiteral("default"));
    void dismiss(uint id);

private:
    QList<QVariant> _calls(const QString& method) const;
    void _emit(const QString& name, const QString& signature, const QVariantList& arguments);

    DBusSession _session;
    QProcess _process;
    QDBusConnection _connection;
};
