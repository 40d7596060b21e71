#pragma once
// A system tray on the test's display (trayer), so the program's tray icon
// has somewhere to dock and can be clicked as a user would.

#include <QPoint>
#include <QProcess>
#include <optional>

class TrayHost {
public:
    // Starts the tray and waits until it owns the display's tray selection; throws otherwise.
    TrayHost();
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    // The middle of the first docked icon; nullopt while none has docked.
    std::optional<QPoint> waitForIcon(int timeoutMs = 15000);
    // Right click on the program's icon, then the menu entry at `position`
    // (About 1, Show 2, Clear cache 3, Quit 4). Throws when the icon or the menu never shows.
    void chooseFromMenu(qint64 pid, int position);

private:
    QProcess _process;
};
