#pragma once
// A real HTTP/2 front on 127.0.0.1:443: nghttpx (Debian's nghttp2-proxy) with
// the certificate of scripts/sim-env, passing every request on to a test
// HTTPS server on another loopback port. Qt's client speaks HTTP/2 to it.

#include <QProcess>

class Http2Front {
public:
    // Starts the front and waits until it takes connections; throws when it cannot.
    explicit Http2Front(int backendPort);
    ~Http2Front();

    static bool available();

private:
    QProcess _process;
};
