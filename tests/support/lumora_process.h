#pragma once
// The real program binary, started as a user would, with its data under a
// folder of the test's choosing. Needs a display (the tests run under Xvfb).

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

class LumoraProcess {
public:
    // dataHome becomes XDG_DATA_HOME; the program keeps its files in Corvane/Lumora below it.
    // The program is the build's unless another (an installed one) is given.
    explicit LumoraProcess(const QString& dataHome, const QString& program = binaryPath());
    ~LumoraProcess();

    // An environment variable for the next start, on top of the test's own.
    void setEnvironment(const QString& name, const QString& value);
    // Starts the program with these command-line arguments.
    void start(const QStringList& arguments = {});
    // Runs the Qt event loop until the program ends by itself; false when the
    // time is up (generous: a loaded machine starts and ends the program slowly).
    bool waitForExit(int timeoutMs = 30000);
    int exitCode() const;
    // Ends the process the way the system does at log-out.
    void stop();
    bool running() const;
    qint64 pid() const;
    QString dataHome() const { return _dataHome; }
    QString supportDir() const;
    QString file(const QString& relative) const;

    static QString binaryPath();

private:
    QString _dataHome;
    QString _program;
    QProcessEnvironment _extra;
    QProcess _process;
};
