#include "support/x_desktop.h"

#include "support/event_loop.h"

namespace {
// Each look at the display starts an xdotool process.
constexpr std::chrono::milliseconds kPoll(100);
}  // namespace

#include <QProcess>
#include <QRegularExpression>
#include <stdexcept>

QString XDesktop::run(const QStringList& arguments, bool mustSucceed) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!xdotool.waitForFinished(10000)) {
        xdotool.kill();
        throw std::runtime_error("xdotool " + arguments.join(u' ').toStdString() + " did not finish");
    }
    if (mustSucceed && xdotool.exitCode() != 0)
        throw std::runtime_error("xdotool " + arguments.join(u' ').toStdString() + ": " +
                                 xdotool.readAllStandardError().toStdString());
    return QString::fromUtf8(xdotool.readAllStandardOutput());
}

QList<XDesktop::Window> XDesktop::search(const QStringList& conditions) {
    // --all: xdotool's default joins the conditions with "or"
    const QStringList args =
        QStringList{QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible")} + conditions;
    QList<Window> found;
    // xdotool exits 1 when nothing matches
    for (const auto& line : run(args, false).split(u'\n', Qt::SkipEmptyParts)) found.append(line.toULongLong());
    return found;
}

QList<XDesktop::Window> XDesktop::windowsNamed(const QString& pattern, std::optional<qint64> pid) {
    // The pattern comes last: "--name" is a switch, not an option with a value.
    QStringList conditions;
    if (pid) conditions << QStringLiteral("--pid") << QString::number(*pid);
    return search(conditions << QStringLiteral("--name") << pattern);
}

QList<XDesktop::Window> XDesktop::windowsOf(qint64 pid) {
    return search({QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--class"), QStringLiteral(".")});
}

std::optional<XDesktop::Window> XDesktop::waitForWindow(const QString& pattern, std::optional<qint64> pid,
                                                        std::chrono::milliseconds timeout) {
    std::optional<Window> found;
    waitUntil([&] {
        const auto windows = windowsNamed(pattern, pid);
        if (!windows.isEmpty()) found = windows.last();
        return found.has_value();
    }, timeout, kPoll);
    return found;
}

bool XDesktop::waitUntilGone(const QString& pattern, std::optional<qint64> pid, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return windowsNamed(pattern, pid).isEmpty(); }, timeout, kPoll);
}

std::optional<XDesktop::Window> XDesktop::waitForNewWindow(qint64 pid, const QList<Window>& before,
                                                           const std::optional<QString>& pattern,
                                                           std::chrono::milliseconds timeout) {
    std::optional<Window> found;
    waitUntil([&] {
        for (const auto window : pattern ? windowsNamed(*pattern, pid) : windowsOf(pid))
            if (!before.contains(window)) found = window;
        return found.has_value();
    }, timeout, kPoll);
    return found;
}

bool XDesktop::waitUntilClosed(Window window, qint64 pid, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return !windowsOf(pid).contains(window); }, timeout, kPoll);
}

QRect XDesktop::geometry(Window window) {
    // "X=10\nY=20\nWIDTH=…\nHEIGHT=…" with --shell
    const auto out = run({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window)});
    QRect rect;
    static const QRegularExpression line(QStringLiteral("^(X|Y|WIDTH|HEIGHT)=(-?\\d+)$"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(out); it.hasNext();) {
        const auto match = it.next();
        const int value = match.captured(2).toInt();
        const auto name = match.captured(1);
        if (name == u"X") rect.moveLeft(value);
        else if (name == u"Y") rect.moveTop(value);
        else if (name == u"WIDTH") rect.setWidth(value);
        else rect.setHeight(value);
    }
    return rect;
}

QString XDesktop::title(Window window) {
    return run({QStringLiteral("getwindowname"), QString::number(window)}).trimmed();
}

void XDesktop::focus(Window window) {
    run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
}

void XDesktop::key(Window window, const QStringList& keys) {
    focus(window);
    run(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")} + keys);
}

void XDesktop::moveMouse(QPoint screenPoint) {
    run({QStringLiteral("mousemove"), QString::number(screenPoint.x()), QString::number(screenPoint.y())});
}

void XDesktop::click(QPoint screenPoint, int button) {
    // No --sync: it waits for a motion that never comes when the pointer is already there.
    run({QStringLiteral("mousemove"), QString::number(screenPoint.x()), QString::number(screenPoint.y()),
         QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("click"), QString::number(button)});
}

XDesktop::Window XDesktop::windowAt(QPoint screenPoint) {
    moveMouse(screenPoint);
    static const QRegularExpression window(QStringLiteral("WINDOW=(\\d+)"));
    return window.match(run({QStringLiteral("getmouselocation"), QStringLiteral("--shell")})).captured(1).toULongLong();
}

XDesktop::Window XDesktop::focusedWindow() { return run({QStringLiteral("getwindowfocus")}).trimmed().toULongLong(); }

// Last in the file: Xlib's macros (None, Status, Bool) would shadow names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

void XDesktop::askToClose(XDesktop::Window window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) throw std::runtime_error("cannot open the display");
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XCloseDisplay(display);  // flushes the request
}

QString XDesktop::windowClass(XDesktop::Window window) {
    // Read here, not through xdotool: its --class pattern ignores case, StartupWMClass does not.
    Display* display = XOpenDisplay(nullptr);
    if (!display) throw std::runtime_error("cannot open the display");
    XClassHint hint = {};
    QString windowClass;
    if (XGetClassHint(display, window, &hint)) {
        windowClass = QString::fromLocal8Bit(hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    XCloseDisplay(display);
    return windowClass;
}

namespace {
int ignoreError(Display*, XErrorEvent*) { return 0; }
}  // namespace

XDesktop::Window XDesktop::transientFor(XDesktop::Window window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) throw std::runtime_error("cannot open the display");
    // A window found a moment ago may be gone: Xlib's own handler would end the test.
    const auto previous = XSetErrorHandler(ignoreError);
    ::Window owner = 0;
    if (!XGetTransientForHint(display, window, &owner)) owner = 0;
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return owner;
}

QString XDesktop::role(XDesktop::Window window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) throw std::runtime_error("cannot open the display");
    const auto previous = XSetErrorHandler(ignoreError);
    QString role;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(display, "WM_WINDOW_ROLE", False);
    if (XGetWindowProperty(display, window, property, 0, 256, False, AnyPropertyType, &type, &format, &count, &left,
                           &data) == Success &&
        data) {
        if (format == 8) role = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
        XFree(data);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return role;
}

QByteArray XDesktop::clipboard(const QString& target) {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                 target});
    if (!waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, std::chrono::seconds(10))) return {};
    return xclip.exitCode() == 0 ? xclip.readAllStandardOutput() : QByteArray();
}
