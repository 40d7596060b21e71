#pragma once
// The operations the program needs from the notification area: one icon with
// a context menu, and signals for presses on the icon. The base class keeps
// the menu; an implementation only talks to the platform.

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

#include "base/replaceable.h"

struct TrayMenuItem {
    enum class Kind { normal, separator };

    int id = 0;
    QString key;
    QString label;
    Kind kind = Kind::normal;
    bool disabled = false;
    std::function<void()> onClick;
};

class TrayManager : public QObject {
    Q_OBJECT

public:
    virtual QCoro::Task<> setIcon(QString path) = 0;
    // False when the desktop shows no tray: the program then runs without the icon.
    virtual bool isAvailable() const { return true; }
    // Shows the menu at the pointer without bringing the program forward.
    virtual void popUpContextMenu() = 0;
    // How long a message by the icon stays.
    static constexpr int kMessageShownMs = 10000;
    // A message by the icon (the balloon on Windows); false when the tray
    // cannot show one. A click on it is a messageClicked.
    virtual bool showMessage(const QString& /*title*/, const QString& /*body*/, const QImage& /*icon*/) {
        return false;
    }

    // Replaces the menu whole; a picked item runs its action while `receiver` exists.
    QCoro::Task<> setContextMenu(std::vector<TrayMenuItem> items, QObject* receiver);
    const std::vector<TrayMenuItem>& menu() const { return _menu; }
    // The menu item with this identifier, or nullptr.
    const TrayMenuItem* menuItem(int id) const;

    // The replacement in place (Replaceable<TrayManager>), else the real one.
    static TrayManager& instance();

signals:
    // Presses on the icon; the platform reports no releases.
    void leftButtonPressed();
    void rightButtonPressed();
    void messageClicked();

protected:
    virtual void applyContextMenu(const std::vector<TrayMenuItem>& items) = 0;
    // What the menu's actions run for; nullptr once it is gone.
    QObject* menuReceiver() const { return _receiver; }

private:
    std::vector<TrayMenuItem> _menu;
    QPointer<QObject> _receiver;
};
