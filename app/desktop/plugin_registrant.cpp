/*
 * Goes through a fixed table of plugin libraries and has the loader load each by its name and the
 * function it exports for registration.
 */
#include "desktop/plugin_registrant.h"

#include <QTextStream>
#include <exception>

#include "embedding/host/plugin_loader.h"

namespace {
struct PluginLibrary {
    const char* name;
    const char* exportName;
};

constexpr PluginLibrary kPlugins[] = {
    {"zr_common_plugin", "ZrCommonPluginCApiRegisterWithRegistrar"},
};
}  // namespace

void PluginRegistrant::registerPlugins(const QString& folder) {
    for (const PluginLibrary& plugin : kPlugins) {
        // Caught inside the loop, so one failing library does not keep later entries from loading.
        try {
            embedding::PluginLoader::load(folder, QString::fromLatin1(plugin.name), plugin.exportName);
        } catch (const std::exception& e) {
            QTextStream(stderr) << "Failed to register plugin " << plugin.name << ": " << e.what() << Qt::endl;
        }
    }
}
