#pragma once
// A desktop that can or cannot show notifications, and shows none itself.
// Installed for the life of the object.

#include "os/desktop_notifications.h"

class FakeDesktopNotifications : public DesktopNotifications {
public:
    bool available() override { return canShow; }
    QCoro::Task<std::unique_ptr<ShownNotification>> show(DesktopNotification) override {
        co_return std::unique_ptr<ShownNotification>();
    }

    bool canShow = true;

private:
    Replaceable<DesktopNotifications>::Scoped _inPlace{*this};
};
