#pragma once
// Config initialised over a fresh data home, optionally with a config.ini.

#include <QByteArray>

namespace FreshConfig {
// Resets Config, points XDG_DATA_HOME at a new folder, writes the given
// config.ini text (none when empty) and runs Config::init.
void start(const QByteArray& iniText = {});
}  // namespace FreshConfig
