#pragma once
// The pages' notifications on the desktop (DesktopNotifications): the page
// hears it shown, clicked and closed as in a browser; a click brings the main
// window forward first. One that nothing can show is closed at once, never shown.

#include <QCoro/QCoroTask>
#include <memory>

class PageNotification;

class NotificationHelper {
public:
    // Takes the notifications of every page; once at start-up, before the first view.
    static void init();

private:
    static QCoro::Task<> _present(std::unique_ptr<PageNotification> notification);
};
