#pragma once
// The X display as a user meets it, through xdotool: windows found by title,
// their geometry, keys and clicks. Works on a display without a window
// manager (Xvfb), where focus is given to a window directly.

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

class XDesktop {
public:
    using Window = qulonglong;

    // Visible windows whose title matches the regular expression (xdotool's syntax).
    static QList<Window> windowsNamed(const QString& pattern, std::optional<qint64> pid = std::nullopt);
    // Runs the Qt event loop until such a window shows; nullopt when the time is up.
    static std::optional<Window> waitForWindow(const QString& pattern, std::optional<qint64> pid = std::nullopt,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // True once no visible window matches.
    static bool waitUntilGone(const QString& pattern, std::optional<qint64> pid = std::nullopt,
                              std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // A visible window of the process that is not among `before` (a dialog that just opened),
    // titled to match `pattern` when one is given.
    static std::optional<Window> waitForNewWindow(qint64 pid, const QList<Window>& before,
                                                  const std::optional<QString>& pattern = std::nullopt,
                                                  std::chrono::milliseconds timeout = std::chrono::seconds(15));
    static bool waitUntilClosed(Window window, qint64 pid,
                                std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Every visible window of the process, titled or not (menus have no title).
    static QList<Window> windowsOf(qint64 pid);
    // The class part of the window's WM_CLASS, exactly (what launchers group by).
    static QString windowClass(Window window);
    // The window this one is a dialog of (WM_TRANSIENT_FOR); 0 for a window of its own.
    static Window transientFor(Window window);
    // What the X clipboard holds for a target, read as another program reads
    // it (empty when nothing answers); the owner must be able to answer meanwhile.
    static QByteArray clipboard(const QString& target = QStringLiteral("UTF8_STRING"));
    // WM_WINDOW_ROLE; empty when it has none.
    static QString role(Window window);
    static QRect geometry(Window window);
    static QString title(Window window);

    static void focus(Window window);
    // The window that has the keyboard focus.
    static Window focusedWindow();
    // What a window manager does when the user clicks a window's close button
    // (WM_DELETE_WINDOW); a display without one cannot close windows otherwise.
    static void askToClose(Window window);
    // Keys in xdotool's names, such as "ctrl+e" or "Return", to the focused window.
    static void key(Window window, const QStringList& keys);
    // A click at a point of the screen (1 left, 3 right).
    static void click(QPoint screenPoint, int button = 1);
    // Moves the pointer to a point of the screen, as a hand on the mouse does.
    static void moveMouse(QPoint screenPoint);
    // The top window at a point of the screen, as the pointer finds it.
    static Window windowAt(QPoint screenPoint);

private:
    static QList<Window> search(const QStringList& conditions);
    static QString run(const QStringList& arguments, bool mustSucceed = true);
};
