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

private:
    QProcess _process;
};
