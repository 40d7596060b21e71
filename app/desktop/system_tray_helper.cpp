#include "desktop/system_tray_helper.h"

#include <vector>

#include "base/async.h"
#include "base/logger_helper.h"
#include "core/event.h"
#include "desktop/window_helper.h"
#include "i18n/i18n.h"
#include "os/leaving.h"

namespace {
TrayMenuItem normalItem(int id, const char* key, const char* label, std::function<void()> action) {
    return {id,
            QString::fromLatin1(key),
            I18N::tr(QString::fromLatin1(label)),
            TrayMenuItem::Kind::normal,
            false,
            std::move(action)};
}
}  // namespace

int SystemTrayHelper::_nextId() {
    static int id = 0;
    return ++id;
}

QCoro::Task<> SystemTrayHelper::init() {
    Async::spawn(setIcon());
    co_return;
}

QCoro::Task<> SystemTrayHelper::setIcon() {
    TrayManager& tray = TrayManager::instance();
    if (!tray.isAvailable()) {
        // Nothing waits for a tray; its About and Clear cache are also the
        // launcher's actions (lumora --about, lumora --clear-cache).
        logger.i(QStringLiteral("No system tray: running without the tray icon"));
        co_return;
    }
    co_await tray.setIcon(kIconPath);
}

QCoro::Task<> SystemTrayHelper::setContextMenu(QObject* view) {
    std::vector<TrayMenuItem> menu;
    // About and Clear cache wait for the main window, as a later start's do.
    const auto onceShown = [](EventType type) {
        return [type] {
            WindowHelper::whenShown(&WindowHelper::mainWindow(),
                                    [type] { EventBus::fireEvent({type, std::nullopt}); });
        };
    };
    menu.push_back(normalItem(_nextId(), "about", "About", onceShown(EventType::about)));
    menu.push_back(
        normalItem(_nextId(), "show_window", "Show", [] { WindowHelper::showWindow(); }));
    menu.push_back({_nextId(), {}, {}, TrayMenuItem::Kind::separator, true, {}});
    menu.push_back(normalItem(_nextId(), "clear_cache", "Clear cache", onceShown(EventType::clearCache)));
    // No confirmation of its own: the page may ask to stay, as on the window's close.
    menu.push_back(normalItem(_nextId(), "exit_app", "Quit", [] { Leaving::exitAfterLeaving(0, Leaving::Ask::user); }));
    co_await TrayManager::instance().setContextMenu(std::move(menu), view);
}

void SystemTrayHelper::connectIcon(QObject* view) {
    TrayManager& tray = TrayManager::instance();
    QObject::connect(&tray, &TrayManager::leftButtonPressed, view, &WindowHelper::showWindow);
    QObject::connect(&tray, &TrayManager::rightButtonPressed, view,
                     [&tray] { tray.popUpContextMenu(); });
}
