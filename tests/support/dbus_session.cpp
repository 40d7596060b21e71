#include "support/dbus_session.h"

#include <stdexcept>

DBusSession::DBusSession() {
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _process.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!_process.waitForStarted(5000)) throw std::runtime_error("cannot start dbus-daemon (scripts/setup installs it)");
    while (!_process.canReadLine() && _process.waitForReadyRead(5000)) {
    }
    _address = QString::fromUtf8(_process.readLine()).trimmed();
    if (_address.isEmpty()) throw std::runtime_error("dbus-daemon gave no address");
}

DBusSession::~DBusSession() {
    _process.terminate();
    if (!_process.waitForFinished(3000)) _process.kill();
    _process.waitForFinished(1000);
}
