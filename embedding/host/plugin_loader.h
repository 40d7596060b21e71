#pragma once
// Opens plugin libraries and registers each with a registrar of its own. The
// libraries stay loaded for the life of the process.

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

#include "embedding/host/host_registrar.h"

namespace embedding {

class PluginLoader {
public:
    // Opens <folder>/<library> (the platform's prefix and suffix added) and
    // calls its export once. Throws with the reason when either fails.
    static void load(const QString& folder, const QString& library, const QByteArray& exportName,
                     HostMessenger& messenger = HostMessenger::instance());
    // Destroys every registrar and with it every plugin (tests start over).
    static void destroyRegistrars();

private:
    static std::vector<std::unique_ptr<HostRegistrar>>& _registrars();
};

}  // namespace embedding
