#include "embedding/host/plugin_loader.h"

#include <QDir>
#include <QLibrary>
#include <stdexcept>

namespace embedding {

std::vector<std::unique_ptr<HostRegistrar>>& PluginLoader::_registrars() {
    // Never destroyed at exit: the plugins' own statics may already be gone by then.
    static auto* list = new std::vector<std::unique_ptr<HostRegistrar>>();
    return *list;
}

void PluginLoader::load(const QString& folder, const QString& library, const QByteArray& exportName,
                        HostMessenger& messenger) {
    // An absolute path: the library is never looked up anywhere else.
    QLibrary lib(QDir(folder).absoluteFilePath(library));
    if (!lib.load()) throw std::runtime_error(lib.errorString().toStdString());
    auto registerWithRegistrar = reinterpret_cast<LumoraPluginRegisterFunction>(lib.resolve(exportName.constData()));
    if (!registerWithRegistrar) throw std::runtime_error(lib.errorString().toStdString());
    _registrars().push_back(std::make_unique<HostRegistrar>(messenger));
    registerWithRegistrar(_registrars().back()->handle());
}

void PluginLoader::destroyRegistrars() {
    // The newest first, the reverse of registration.
    auto& list = _registrars();
    while (!list.empty()) list.pop_back();
}

}  // namespace embedding
