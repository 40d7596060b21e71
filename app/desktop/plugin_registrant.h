#pragma once
// The plugin libraries the program ships, registered once at start-up.

#include <QCoreApplication>
#include <QString>

class PluginRegistrant {
public:
    // Loads each from the folder; one that fails is printed to the console
    // with its name and left out.
    static void registerPlugins(const QString& folder = QCoreApplication::applicationDirPath());
};
