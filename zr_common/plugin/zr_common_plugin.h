#pragma once
// Answers the "zr_common" channel: the system's version, region and screen,
// and opening addresses in the default browser. Keeps nothing between calls.

#include <memory>

#include "embedding/client/method_channel.h"
#include "embedding/client/plugin_registrar.h"

namespace zr_common {

class ZrCommonPlugin : public embedding::Plugin {
public:
    static void registerWithRegistrar(embedding::PluginRegistrar* registrar);

    void handleMethodCall(const embedding::MethodCall& call, std::unique_ptr<embedding::MethodResult> result);
};

}  // namespace zr_common
