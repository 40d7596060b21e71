#pragma once
// A private D-Bus session bus (dbus-daemon --session) for one test, so that
// desktop services on it (a tray host, xdg-open's helpers) are the test's own.

#include <QProcess>
#include <QString>

class DBusSession {
public:
    // Starts the bus and waits for its address; throws when it does not come up.
    DBusSession();
    ~DBusSession();
    DBusSession(const DBusSession&) = delete;
    DBusSession& operator=(const DBusSession&) = delete;

    // What DBUS_SESSION_BUS_ADDRESS is set to for the bus's clients.
    QString address() const { return _address; }

private:
    QProcess _process;
    QString _address;
};
