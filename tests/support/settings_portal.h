#pragma once
// A stand-in for the desktop's settings portal on a private session bus: it
// answers org.freedesktop.appearance color-scheme with the value it is given,
// through ReadOne and the older Read. It serves from a thread of its own, so
// a caller in this process may wait for it.

#include <QString>
#include <QThread>
#include <memory>

class SettingsPortalObject;

class SettingsPortal {
public:
    // Takes the portal's name on the bus at `address` (DBusSession::address).
    SettingsPortal(const QString& address, uint colorScheme);
    ~SettingsPortal();
    SettingsPortal(const SettingsPortal&) = delete;
    SettingsPortal& operator=(const SettingsPortal&) = delete;

private:
    QThread _thread;
    SettingsPortalObject* _object;
};
