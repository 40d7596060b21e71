#pragma once
// A tray that keeps what it was given and lets the test play the icon's and
// the menu's events. Installed for the life of the object.

#include <QString>

#include "platform/tray_manager.h"

class FakeTrayManager : public TrayManager {
public:
    QCoro::Task<> setIcon(QString path) override {
        iconPath = path;
        co_return;
    }
    void popUpContextMenu() override { ++popUps; }
    bool isAvailable() const override { return available; }

    void pressLeft() {
        notify([](TrayListener& l) { l.onTrayIconMouseDown(); });
    }
    void releaseLeft() {
        notify([](TrayListener& l) { l.onTrayIconMouseUp(); });
    }
    void pressRight() {
        notify([](TrayListener& l) { l.onTrayIconRightMouseDown(); });
    }
    void releaseRight() {
        notify([](TrayListener& l) { l.onTrayIconRightMouseUp(); });
    }
    void clickMenuItem(int id) {
        notify([id](TrayListener& l) { l.onTrayMenuItemClick(id); });
    }

    QString iconPath;
    bool available = true;
    int popUps = 0;
    int menusApplied = 0;

protected:
    void applyContextMenu(const std::vector<TrayMenuItem>&) override { ++menusApplied; }

private:
    Replaceable<TrayManager>::Scoped _inPlace{*this};
};
