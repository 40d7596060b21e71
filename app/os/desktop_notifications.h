#pragma once
// Notifications on the desktop: the freedesktop notification service on
// Linux, else the tray's message by the icon (the only way on Windows). A
// shown notification tells what becomes of it until it is closed.

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "base/replaceable.h"

class ShownNotification : public QObject {
    Q_OBJECT

public:
    // Takes it off the desktop; no closed() follows.
    virtual void close() = 0;

signals:
    // Its default action: a click on it.
    void clicked();
    // Gone by itself: expired, dismissed, or put aside for another.
    void closed();
};

struct DesktopNotification {
    QString title;
    QString body;
    QImage icon;  // the program's own when null
    // An earlier one it takes the place of (the same tag of the same page).
    ShownNotification* replacing = nullptr;
};

class DesktopNotifications : public QObject {
    Q_OBJECT

public:
    // True when a notification could be shown now.
    virtual bool available() = 0;
    // Null when nothing could show it.
    virtual QCoro::Task<std::unique_ptr<ShownNotification>> show(
        DesktopNotification notification) = 0;

    // The replacement in place (Replaceable<DesktopNotifications>), else the
    // platform's: the service on the session bus with the tray behind it, or
    // the tray alone on Windows.
    static DesktopNotifications& instance();

    // The program's icon, for a page that gives none.
    static QImage programIcon();
};

// The tray's message: one at a time, a new one puts the last aside.
class TrayNotifications : public DesktopNotifications {
    Q_OBJECT

public:
    TrayNotifications();
    bool available() override;
    QCoro::Task<std::unique_ptr<ShownNotification>> show(DesktopNotification notification) override;

private:
    class Message;
    QPointer<Message> _current;
};
