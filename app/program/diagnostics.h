#pragma once
// Diagnostics a user switches on for a supporter: `lumora --verbose` or
// "Diagnostics = true" in config.ini make the local log write every level.

#include <QString>

namespace Diagnostics {

// Once the command line is read, before anything else of start-up: with
// --verbose the day's file opens at once (the support folder is known before
// config.ini is); either way the first line names the program, the system,
// Qt, the browser engine and the proxy settings, and waits for the logger if
// it has not started.
void begin(bool verbose);
// Once config.ini is read: its "Diagnostics" switches them on, and the logger
// then also writes what start-up said before.
void afterConfig();

QString startingMessage(bool verbose);

}  // namespace Diagnostics
