#pragma once
// What the program is asked for on its command line: help, its version, a
// link to open, or one of the tray's actions (About, Clear cache). Qt's own
// options are the application object's; everything from --webEngineArgs on
// is the engine's.

#include <QString>
#include <QStringList>
#include <optional>

#include "desktop/single_instance.h"

struct CommandLine {
    enum class Action { run, help, version, error };

    Action action = Action::run;
    // What to do once running (or what the running program is asked to do).
    InstanceRequest request;
    // For Action::error: one line that says what is wrong.
    QString error;
    // --verbose: the local log takes every level, from the start.
    bool verbose = false;

    // `arguments` start with the program's name, as QCoreApplication::arguments().
    static CommandLine parse(const QStringList& arguments);
    // Help or version, looked for before the application object exists, so
    // that neither needs a display; nothing for any other command line.
    static std::optional<Action> early(int argc, char** argv);
    static QString usage();
    // The program's version, then its browser engine's.
    static QString version();
};
