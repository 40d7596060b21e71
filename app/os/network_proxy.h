#pragma once
// Where the program's requests leave: through the proxy the system names
// (https_proxy, http_proxy and no_proxy, or the desktop's settings where Qt
// reads them), for the engine's pages and for the program's own requests alike.

#include <QProcessEnvironment>
#include <QString>

namespace NetworkProxy {

// Before the first request and the engine's profile: Qt's requests ask the
// system for each address, and the engine takes the system's settings too.
void useSystemSettings();

// One line for the log: the proxy variables that are set, without the user
// names and passwords they may carry.
QString describe(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

}  // namespace NetworkProxy
