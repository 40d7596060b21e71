#include "desktop/notification_helper.h"

#include <QCoreApplication>
#include <algorithm>
#include <vector>

#include "base/async.h"
#include "base/logger_helper.h"
#include "desktop/window_helper.h"
#include "engine/page_notification.h"
#include "os/desktop_notifications.h"

namespace {
// A page's notification and what the desktop shows of it, together until
// either side closes it.
class Presented : public QObject {
public:
    Presented(std::unique_ptr<PageNotification> page, std::unique_ptr<ShownNotification> shown)
        : QObject(QCoreApplication::instance()), page(std::move(page)), shown(std::move(shown)) {
        all().push_back(this);
        connect(this->shown.get(), &ShownNotification::clicked, this, [this] {
            WindowHelper::showWindow();
            this->page->clicked();
        });
        connect(this->shown.get(), &ShownNotification::closed, this, [this] {
            _end();
            this->page->closedOnDesktop();
        });
        connect(this->page.get(), &PageNotification::closedByPage, this, [this] {
            _end();
            this->shown->close();
        });
    }
    ~Presented() override { std::erase(all(), this); }

    // Leaves the desktop's one to the notification that takes its place.
    std::unique_ptr<ShownNotification> handOver() {
        _end();
        return std::move(shown);
    }

    static std::vector<Presented*>& all() {
        static std::vector<Presented*> presented;
        return presented;
    }

    std::unique_ptr<PageNotification> page;
    std::unique_ptr<ShownNotification> shown;

private:
    // Heard once, from either side; both are still telling of it, so they go later.
    void _end() {
        disconnect(shown.get(), nullptr, this, nullptr);
        disconnect(page.get(), nullptr, this, nullptr);
        std::erase(all(), this);
        deleteLater();
    }
};
}  // namespace

void NotificationHelper::init() {
    PageNotification::setPresenter([](std::unique_ptr<PageNotification> notification) {
        Async::spawn(_present(std::move(notification)));
    });
}

QCoro::Task<> NotificationHelper::_present(std::unique_ptr<PageNotification> notification) {
    // The same tag of the same page takes the earlier one's place, without a close event for it.
    std::unique_ptr<ShownNotification> earlier;
    const auto& presented = Presented::all();
    if (const auto it =
            std::find_if(presented.begin(), presented.end(),
                         [&](Presented* p) { return notification->replaces(*p->page); });
        it != presented.end()) {
        earlier = (*it)->handOver();
    }
    // The page may close it while the desktop is still being asked.
    PageNotification* page = notification.get();
    bool closedMeanwhile = false;
    QObject::connect(page, &PageNotification::closedByPage, page,
                     [&closedMeanwhile] { closedMeanwhile = true; });
    // Made before the wait: a temporary in a co_await's call is destroyed twice by GCC 12.
    auto showing = DesktopNotifications::instance().show(
        {page->title(), page->body(), page->icon(), earlier.get()});
    std::unique_ptr<ShownNotification> shown = co_await std::move(showing);
    QObject::disconnect(page, &PageNotification::closedByPage, page, nullptr);
    if (!shown) {
        if (earlier) earlier->close();
        // The page hears it closed and never shown.
        logger.w(QStringLiteral("notification not shown: the desktop shows none, for ") +
                 page->origin().toString());
        page->closedOnDesktop();
        co_return;
    }
    if (closedMeanwhile) {
        shown->close();
        co_return;
    }
    notification->shown();
    new Presented(std::move(notification), std::move(shown));
}
