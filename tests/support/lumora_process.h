#pragma once
// The real program binary, started as a user would, with its data under a
// folder of the test's choosing. Needs a display (the tests run under Xvfb).

#include <QProcess>
#include <QString>

class LumoraProcess {
public:
    // dataHome becomes XDG_DATA_HOME; the program keeps its files in Corvane/Lumora below it.
    explicit LumoraProcess(const QString& dataHome);
    ~LumoraProcess();

    void start();
    // Ends the process the way the system does at log-out.
    void stop();
    bool running() const;
    qint64 pid() const;
    QString supportDir() const;
    QString file(const QString& relative) const;

    static QString binaryPath();

private:
    QString _dataHome;
    QProcess _process;
};
