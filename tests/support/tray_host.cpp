#include "support/tray_host.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <stdexcept>

#include "support/x_desktop.h"

namespace {
// trayer names its own window "panel"; docked icons become its children.
std::optional<XDesktop::Window> trayWindow(qint64 pid) {
    const auto found = XDesktop::windowsNamed(QStringLiteral("^panel$"), pid);
    if (found.isEmpty()) return std::nullopt;
    return found.first();
}
}  // namespace

TrayHost::TrayHost() {
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _process.start(QStringLiteral("trayer"),
                   {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                    QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                    QStringLiteral("32"), QStringLiteral("--SetDockType"), QStringLiteral("false"),
                    QStringLiteral("--transparent"), QStringLiteral("false")});
    if (!_process.waitForStarted(5000)) throw std::runtime_error("cannot start trayer (scripts/setup installs it)");
    QElapsedTimer timer;
    timer.start();
    while (!trayWindow(_process.processId())) {
        if (_process.state() != QProcess::Running || timer.elapsed() > 10000)
            throw std::runtime_error("the tray did not come up");
        QThread::msleep(50);
    }
}

TrayHost::~TrayHost() {
    _process.terminate();
    if (!_process.waitForFinished(3000)) _process.kill();
    _process.waitForFinished(1000);
}

std::optional<QPoint> TrayHost::waitForIcon(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    do {
        // The panel grows from nothing to the icons it holds.
        if (const auto panel = trayWindow(_process.processId())) {
            const QRect area = XDesktop::geometry(*panel);
            if (area.width() >= 16) return QPoint(area.left() + area.height() / 2, area.center().y());
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(100);
    } while (timer.elapsed() < timeoutMs);
    return std::nullopt;
}
