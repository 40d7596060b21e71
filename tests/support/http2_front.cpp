#include "support/http2_front.h"

#include <QStandardPaths>
#include <QTcpSocket>
#include <stdexcept>

#include "support/event_loop.h"

namespace {
QString nghttpx() {
    return QStandardPaths::findExecutable(QStringLiteral("nghttpx"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
}

bool accepting() {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), 443);
    return socket.waitForConnected(200);
}
}  // namespace

bool Http2Front::available() { return !nghttpx().isEmpty(); }

Http2Front::Http2Front(int backendPort) {
    const QString key = qEnvironmentVariable("LUMORA_SIM_KEY");
    const QString cert = qEnvironmentVariable("LUMORA_SIM_CERT");
    if (key.isEmpty() || !available()) throw std::runtime_error("needs nghttpx inside scripts/sim-env");
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _process.start(nghttpx(), {QStringLiteral("--conf=/dev/null"), QStringLiteral("--single-process"),
                               QStringLiteral("--workers=1"), QStringLiteral("--no-ocsp"),
                               QStringLiteral("--frontend=127.0.0.1,443"),
                               QStringLiteral("--backend=127.0.0.1,%1;;tls").arg(backendPort),
                               // the backend is the test's own server on loopback
                               QStringLiteral("--insecure"), QStringLiteral("--log-level=WARN"), key, cert});
    if (!_process.waitForStarted(10000)) throw std::runtime_error("nghttpx did not start");
    if (!waitUntil([this] { return _process.state() != QProcess::Running || accepting(); },
                   std::chrono::seconds(20), std::chrono::milliseconds(50)) ||
        _process.state() != QProcess::Running)
        throw std::runtime_error("nghttpx takes no connections on 127.0.0.1:443");
}

Http2Front::~Http2Front() {
    _process.terminate();
    if (!_process.waitForFinished(5000)) {
        _process.kill();
        _process.waitForFinished(5000);
    }
}
