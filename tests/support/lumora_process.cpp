/*
 * Runs the program as a child process and follows it from start to exit. The environment is put
 * together in start, so setEnvironment has no effect on a process already running. The paths come
 * from the data home alone and can be asked for at any time, also after the program has ended.
 */
#include "support/lumora_process.h"

#include <QDir>
#include <QProcessEnvironment>
#include <stdexcept>

#include "support/event_loop.h"

QString LumoraProcess::binaryPath() { return QStringLiteral(LUMORA_BINARY_DIR "/lumora"); }

LumoraProcess::LumoraProcess(const QString& dataHome, const QString& program)
    : _dataHome(dataHome), _program(program) {}

LumoraProcess::~LumoraProcess() { stop(); }

void LumoraProcess::setEnvironment(const QString& name, const QString& value) { _extra.insert(name, value); }

void LumoraProcess::start(const QStringList& arguments) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(_extra);
    // Inserted after the test's own variables, so neither the data home nor the platform can be
    // overridden through setEnvironment.
    env.insert(QStringLiteral("XDG_DATA_HOME"), _dataHome);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    _process.setProcessEnvironment(env);
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _process.setStandardOutputFile(QProcess::nullDevice());
    _process.start(_program, arguments);
    if (!_process.waitForStarted(10000)) throw std::runtime_error("cannot start " + _program.toStdString());
}

void LumoraProcess::stop() {
    // Covers a process never started as well as one that ended by itself, so stop can be called
    // repeatedly.
    if (_process.state() == QProcess::NotRunning) return;
    // A polite request first, SIGTERM on Unix, which leaves the program ten seconds to shut down
    // before it is killed.
    _process.terminate();
    if (!_process.waitForFinished(10000)) {
        _process.kill();
        _process.waitForFinished(5000);
    }
}

bool LumoraProcess::waitForExit(int timeoutMs) {
    // QProcess notices the child's exit while events are handled, so a plain sleep here would not
    // see the state change.
    return waitUntil([&] { return _process.state() == QProcess::NotRunning; }, std::chrono::milliseconds(timeoutMs));
}

int LumoraProcess::exitCode() const {
    // Meaningful only once the process has ended; a crash reads as -1.
    return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1;
}

bool LumoraProcess::running() const { return _process.state() == QProcess::Running; }

qint64 LumoraProcess::pid() const { return _process.processId(); }

QString LumoraProcess::supportDir() const { return QDir(_dataHome).filePath(QStringLiteral("Corvane/Lumora")); }

QString LumoraProcess::file(const QString& relative) const { return QDir(supportDir()).filePath(relative); }
