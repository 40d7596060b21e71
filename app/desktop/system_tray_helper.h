#pragma once
// The tray icon and its menu (About, Show, Clear cache, Quit), and the
// reactions to presses on the icon.

#include <QCoro/QCoroTask>
#include <QString>

#include "os/tray_manager.h"

class SystemTrayHelper {
public:
    static inline const QString kIconPath = QStringLiteral(":/assets/images/logo.ico");

    // Sets the icon without waiting for it.
    static QCoro::Task<> init();
    static QCoro::Task<> setIcon();
    // Builds the menu with labels in the current language and hands it to the
    // tray; its items act while `view` (the root view) exists.
    static QCoro::Task<> setContextMenu(QObject* view);
    // While `view` exists, a left press on the icon shows the window and a
    // right press pops up the menu.
    static void connectIcon(QObject* view);

private:
    static int _nextId();
};
