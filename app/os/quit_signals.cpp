#include "os/quit_signals.h"

#include <QCoreApplication>

#ifdef Q_OS_WIN
#include <QGuiApplication>
#include <QSessionManager>
#include <windows.h>

#include "os/leaving.h"
#include "os/process_exit.h"

#include <atomic>

namespace {
// Read on the system's handler thread.
std::atomic<QuitSignals*> instance{nullptr};
}  // namespace

QuitSignals::~QuitSignals() {
    // Gone with the application object: a late event must find nothing.
    if (instance.load() == this) {
        ::SetConsoleCtrlHandler(&QuitSignals::_onControl, FALSE);
        instance = nullptr;
    }
}

QuitSignals::QuitSignals() : QObject(QCoreApplication::instance()) {
    // Log-off and shut-down reach a program without a console through the session.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
            if (_onSignal) _onSignal(kSessionEnd);
        });
}

void QuitSignals::install(Handler handler) {
    if (!instance.load()) {
        instance = new QuitSignals();
        if (!::SetConsoleCtrlHandler(&QuitSignals::_onControl, TRUE))
            qWarning("Cannot watch the console's control events");
    }
    instance.load()->_onSignal = std::move(handler);
}

int __stdcall QuitSignals::_onControl(unsigned long type) {
    QuitSignals* target = instance.load();
    if (!target) return FALSE;
    QMetaObject::invokeMethod(
        target, [target, type] {
            if (target->_onSignal) target->_onSignal(static_cast<int>(type));
        },
        Qt::QueuedConnection);
    // The system ends the process as soon as this returns from a closed
    // console, a log-off or a shut-down: wait here while the orderly end runs
    // on the main thread: the page leaves, then the process ends within its hard bound.
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
        ::Sleep(static_cast<DWORD>((Leaving::kBound + ProcessExit::kHardBound).count()) + 1000);
    return TRUE;
}

#else
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int writeEnd = -1;
QuitSignals* instance = nullptr;

void onSignal(int signal) {
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = saved;
}
}  // namespace

QuitSignals::QuitSignals(int readEnd)
    : QObject(QCoreApplication::instance()), _notifier(new QSocketNotifier(readEnd, QSocketNotifier::Read, this)) {
    connect(_notifier, &QSocketNotifier::activated, this, &QuitSignals::_onReadable);
}

void QuitSignals::install(Handler handler) {
    if (!instance) {
        int ends[2];
        // Non-blocking: a burst of signals while the event loop is busy must
        // not stop the thread inside the handler once the socket is full.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
            throw std::runtime_error("cannot create the signal socket pair");
        writeEnd = ends[0];
        instance = new QuitSignals(ends[1]);
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
    }
    instance->_onSignal = std::move(handler);
}

void QuitSignals::_onReadable() {
    char byte = 0;
    if (::read(int(_notifier->socket()), &byte, 1) != 1) return;
    if (_onSignal) _onSignal(byte);
}

#endif
