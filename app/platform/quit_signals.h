#pragma once
// Turns SIGTERM, SIGINT and SIGHUP (log-out, Ctrl+C, a closed terminal) into
// a call on the event loop. The signal handler only writes the signal's
// number to a socket pair; a socket notifier reads it on the loop.

#include <QObject>
#include <functional>

class QSocketNotifier;

class QuitSignals : public QObject {
public:
    using Handler = std::function<void(int signal)>;

    // Installs the handlers for the life of the process; later calls replace `onSignal`.
    static void install(Handler onSignal);

private:
    explicit QuitSignals(int readEnd);
    void _onReadable();

    QSocketNotifier* _notifier;
    Handler _onSignal;
};
