#include "support/tray_host.h"

#include <stdexcept>

#include "support/event_loop.h"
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
    const bool up = waitUntil([&] {
        return _process.state() != QProcess::Running || trayWindow(_process.processId()).has_value();
    }, std::chrono::seconds(10), std::chrono::milliseconds(50));
    if (!up || _process.state() != QProcess::Running) throw std::runtime_error("the tray did not come up");
}

TrayHost::~TrayHost() {
    _process.terminate();
    if (!_process.waitForFinished(3000)) _process.kill();
    _process.waitForFinished(1000);
}

std::optional<QPoint> TrayHost::waitForIcon(int timeoutMs) {
    std::optional<QPoint> icon;
    // The panel grows from nothing to the icons it holds.
    waitUntil([&] {
        if (const auto panel = trayWindow(_process.processId())) {
            const QRect area = XDesktop::geometry(*panel);
            if (area.width() >= 16) icon = QPoint(area.left() + area.height() / 2, area.center().y());
        }
        return icon.has_value();
    }, std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(100));
    return icon;
}

void TrayHost::chooseFromMenu(qint64 pid, int position) {
    const auto icon = waitForIcon();
    if (!icon) throw std::runtime_error("the icon never docked");
    const auto before = XDesktop::windowsOf(pid);
    // The menu is built once the main window has faded in; until then a
    // right click shows nothing, and a user clicks again.
    std::optional<XDesktop::Window> menu;
    waitUntil([&] {
        XDesktop::click(*icon, 3);
        menu = XDesktop::waitForNewWindow(pid, before, std::nullopt, std::chrono::seconds(2));
        return menu.has_value();
    }, std::chrono::seconds(20), std::chrono::milliseconds(0));
    if (!menu) throw std::runtime_error("no menu");
    QStringList keys;
    for (int i = 0; i < position; ++i) keys << QStringLiteral("Down");
    keys << QStringLiteral("Return");
    XDesktop::key(*menu, keys);
}
