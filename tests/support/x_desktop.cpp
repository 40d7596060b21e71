#include "support/x_desktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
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

QList<XDesktop::Window> XDesktop::windowsNamed(const QString& pattern, std::optional<qint64> pid) {
    // --all: xdotool's default joins the conditions with "or"
    QStringList args{QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible")};
    if (pid) args << QStringLiteral("--pid") << QString::number(*pid);
    args << QStringLiteral("--name") << pattern;
    QList<Window> found;
    // xdotool exits 1 when nothing matches
    for (const auto& line : run(args, false).split(u'\n', Qt::SkipEmptyParts)) found.append(line.toULongLong());
    return found;
}

QList<XDesktop::Window> XDesktop::windowsOf(qint64 pid) {
    QList<Window> found;
    const auto out = run({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--class"), QStringLiteral(".")},
                         false);
    for (const auto& line : out.split(u'\n', Qt::SkipEmptyParts)) found.append(line.toULongLong());
    return found;
}

std::optional<XDesktop::Window> XDesktop::waitForWindow(const QString& pattern, std::optional<qint64> pid,
                                                        std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    do {
        const auto found = windowsNamed(pattern, pid);
        if (!found.isEmpty()) return found.last();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(100);
    } while (timer.elapsed() < timeout.count());
    return std::nullopt;
}

bool XDesktop::waitUntilGone(const QString& pattern, std::optional<qint64> pid, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    do {
        if (windowsNamed(pattern, pid).isEmpty()) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(100);
    } while (timer.elapsed() < timeout.count());
    return false;
}

std::optional<XDesktop::Window> XDesktop::waitForNewWindow(qint64 pid, const QList<Window>& before,
                                                           std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    do {
        for (const auto window : windowsOf(pid))
            if (!before.contains(window)) return window;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(100);
    } while (timer.elapsed() < timeout.count());
    return std::nullopt;
}

bool XDesktop::waitUntilClosed(Window window, qint64 pid, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    do {
        if (!windowsOf(pid).contains(window)) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(100);
    } while (timer.elapsed() < timeout.count());
    return false;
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

void XDesktop::type(Window window, const QString& text) {
    focus(window);
    run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

void XDesktop::click(QPoint screenPoint, int button) {
    // No --sync: it waits for a motion that never comes when the pointer is already there.
    run({QStringLiteral("mousemove"), QString::number(screenPoint.x()), QString::number(screenPoint.y()),
         QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("click"), QString::number(button)});
}
