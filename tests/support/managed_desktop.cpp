/*
 * Puts a window manager on a private X display and drives both through command-line tools. The
 * constructor points this process's DISPLAY at the new display, so jwm and the tools started later
 * reach it. The static methods take no display: they work on whatever DISPLAY names when they are
 * called. They go through run(), which turns a tool's failure into an exception, and pick what
 * they need out of its text output.
 */
#include "support/managed_desktop.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <stdexcept>

#include "support/event_loop.h"

using namespace std::chrono_literals;

namespace {
// Blocks for up to ten seconds. A tool that cannot be started, takes too long or exits with a
// non-zero code ends in the same exception.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        throw std::runtime_error((program + u' ' + arguments.join(u' ') + QStringLiteral(": ") +
                                  QString::fromUtf8(process.readAllStandardError()))
                                     .toStdString());
    return QString::fromUtf8(process.readAllStandardOutput());
}
}  // namespace

ManagedDesktop::ManagedDesktop(int width, int height) : _display(width, height, 96) {
    _onDisplay.set("DISPLAY", _display.name().toUtf8());
    // Copied after DISPLAY is set, so jwm gets the new display. HOME changes in the copy alone:
    // jwm finds no settings of the user's there, and the test process keeps its own HOME.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), _home.path());
    _windowManager.setProcessEnvironment(env);
    _windowManager.setStandardOutputFile(QProcess::nullDevice());
    _windowManager.setStandardErrorFile(QProcess::nullDevice());
    _windowManager.start(QStringLiteral("jwm"), {});
    if (!_windowManager.waitForStarted()) throw std::runtime_error("jwm did not start");
    // A started process does not yet manage windows; wmctrl -m succeeds only once a window manager
    // has announced itself on the display.
    const bool up = waitUntil([] {
        QProcess check;
        check.start(QStringLiteral("wmctrl"), {QStringLiteral("-m")});
        return check.waitForFinished() && check.exitCode() == 0;
    }, 10s, 100ms);
    if (!up) throw std::runtime_error("the window manager did not come up");
}

ManagedDesktop::~ManagedDesktop() {
    _windowManager.terminate();
    _windowManager.waitForFinished();
}

QRect ManagedDesktop::innerArea(XDesktop::Window window) {
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    // Takes the number after a label: "Width: 800" gives 800. The sign is allowed because a window
    // may start left of or above the screen; a missing label gives 0.
    const auto number = [&](const char* label) {
        const QRegularExpression line(QStringLiteral("%1:\\s+(-?\\d+)").arg(QString::fromUtf8(label)));
        return line.match(info).captured(1).toInt();
    };
    return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height")};
}

QStringList ManagedDesktop::states(XDesktop::Window window) {
    const QString state = run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window),
                                                        QStringLiteral("_NET_WM_STATE")});
    // The trailing underscore keeps the property's own name, which xprop prints first, out of the
    // matches. A window without the property gives an empty list.
    static const QRegularExpression atom(QStringLiteral("_NET_WM_STATE_[A-Z_]+"));
    QStringList found;
    for (auto it = atom.globalMatch(state); it.hasNext();) found << it.next().captured();
    return found;
}

bool ManagedDesktop::isMaximized(XDesktop::Window window) {
    const QStringList now = states(window);
    return now.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")) &&
           now.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

void ManagedDesktop::maximize(XDesktop::Window window, bool on) {
    // With -i, wmctrl takes the -r argument as a window id instead of a title. It only sends the
    // request, so the state may change a moment after this returns.
    run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), QString::number(window),
                                   QStringLiteral("-b"),
                                   (on ? QStringLiteral("add") : QStringLiteral("remove")) +
                                       QStringLiteral(",maximized_vert,maximized_horz")});
}

bool ManagedDesktop::nearly(const QRect& a, const QRect& b) {
    // The size must match exactly and each coordinate within 2 pixels: x of 100 and 102 passes,
    // 100 and 103 does not.
    return a.size() == b.size() && qAbs(a.x() - b.x()) <= 2 && qAbs(a.y() - b.y()) <= 2;
}

std::string ManagedDesktop::text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}
