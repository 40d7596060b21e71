#pragma once
// A tray that keeps what it was given and lets the test play presses on the
// icon and picks in the menu. Installed for the life of the object.

#include <QString>
#include <QStringList>

#include "os/tray_manager.h"

class FakeTrayManager : public TrayManager {
public:
    QCoro::Task<> setIcon(QString path) override {
        iconPath = path;
        co_return;
    }
    void popUpContextMenu() override { ++popUps; }
    bool isAvailable() const override { return available; }
    bool showMessage(const QString& title, const QString& body, const QImage&) override {
        if (!showsMessages) return false;
        messages.push_back(title + u'\n' + body);
        return true;
    }

    void pressLeft() { emit leftButtonPressed(); }
    void pressRight() { emit rightButtonPressed(); }
    void clickMessage() { emit messageClicked(); }
    // As a platform menu does: the item's action, while the menu's receiver exists.
    void clickMenuItem(int id) {
        const TrayMenuItem* item = menuItem(id);
        if (!item || !item->onClick || !menuReceiver()) return;
        const auto action = item->onClick;  // it may replace the menu
        action();
    }

    QString iconPath;
    bool available = true;
    int popUps = 0;
    bool showsMessages = false;
    QStringList messages;  // "title\nbody"
    int menusApplied = 0;

protected:
    void applyContextMenu(const std::vector<TrayMenuItem>&) override { ++menusApplied; }

private:
    Replaceable<TrayManager>::Scoped _inPlace{*this};
};
