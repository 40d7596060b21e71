#pragma once
// Turns SIGTERM, SIGINT and SIGHUP (log-out, Ctrl+C, a closed terminal) into
// a call on the event loop. The signal handler only writes the signal's
// number to a socket pair; a socket notifier reads it on the loop.
// On Windows the same call comes from the console's control events (Ctrl+C,
// a closed console, log-off, shut-down; `signal` is the event's number) and
// from the end of the user's session (`signal` is kSessionEnd).

#include <QObject>
#include <functional>

class QSocketNotifier;

class QuitSignals : public QObject {
public:
    using Handler = std::function<void(int signal)>;
    static constexpr int kSessionEnd = -1;

    // Installs the handlers for the life of the process; later calls replace `onSignal`.
    static void install(Handler onSignal);

#ifdef Q_OS_WIN
    ~QuitSignals() override;
#endif

private:
#ifdef Q_OS_WIN
    QuitSignals();
    // Runs on a thread the system starts for the event.
    static int __stdcall _onControl(unsigned long type);
#else
    explicit QuitSignals(int readEnd);
    void _onReadable();

    QSocketNotifier* _notifier;
#endif
    Handler _onSignal;
};
