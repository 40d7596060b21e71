#pragma once
// Tells when the system's network comes back, where Qt has a backend for the
// platform's network information (NetworkManager or GLib here, the Network
// List Manager on Windows); without one it never tells.

#include <QObject>

class NetworkReachability : public QObject {
    Q_OBJECT
public:
    explicit NetworkReachability(QObject* parent = nullptr);

    // Whether a backend reports the network's state at all.
    bool available() const { return _available; }

signals:
    // The network went from none, or only the local one, to a wider one.
    void cameBack();

private:
    bool _available = false;
    int _last = 0;
};
