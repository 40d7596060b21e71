/*
 * Connects the channel to the system_facts functions. The C entry point wraps the host's
 * registrar, registerWithRegistrar installs a handler on the channel and hands the plugin to that
 * registrar, and from then on handleMethodCall picks the operation by method name. Each branch
 * replies once through the result object, with a value, an error or "not implemented".
 */
#include "zr_common/plugin/zr_common_plugin.h"

#include <stdexcept>

#include "zr_common/plugin/system_facts.h"
#include "zr_common/plugin/zr_common_plugin_c_api.h"

namespace zr_common {
namespace {

embedding::Value screenSize() {
    const system_facts::Screen screen = system_facts::primaryScreen();
    // 96 dpi counts as scale 1, so at 144 dpi the factor is 1.5 and 2880 physical pixels become a
    // width of 1920.
    const double scaleFactor = screen.dpi / 96.0;
    return embedding::ValueMap{
        {"physicalWidth", screen.physicalWidth},
        {"physicalHeight", screen.physicalHeight},
        {"width", screen.physicalWidth / scaleFactor},
        {"height", screen.physicalHeight / scaleFactor},
        {"scaleFactor", scaleFactor},
    };
}

}  // namespace

void ZrCommonPlugin::registerWithRegistrar(embedding::PluginRegistrar* registrar) {
    const embedding::MethodChannel channel(registrar->messenger(), "zr_common",
                                           &embedding::StandardMethodCodec::instance());
    auto plugin = std::make_unique<ZrCommonPlugin>();
    // The handler holds a plain pointer because ownership moves to the registrar below; the move
    // leaves the object's address unchanged. The plugin must live as long as the handler can be
    // called.
    channel.setMethodCallHandler([plugin = plugin.get()](const embedding::MethodCall& call,
                                                         std::unique_ptr<embedding::MethodResult> result) {
        plugin->handleMethodCall(call, std::move(result));
    });
    registrar->addPlugin(std::move(plugin));
}

void ZrCommonPlugin::handleMethodCall(const embedding::MethodCall& call,
                                      std::unique_ptr<embedding::MethodResult> result) {
    if (call.method == "getPlatformVersion") {
        result->success(system_facts::platformVersion());
    } else if (call.method == "getSystemRegion") {
        result->success(system_facts::systemRegion());
    } else if (call.method == "getScreenSize") {
        // screenSize runs before success is entered, so when the screen cannot be read the result
        // is still unused and can carry the error.
        try {
            result->success(screenSize());
        } catch (const std::runtime_error& e) {
            result->error("screen_unavailable", e.what());
        }
    } else if (call.method == "openUrl") {
        const embedding::Value* url = call.arguments.find("url");
        // A missing "url" or one that is not text is answered with an error before anything is
        // opened.
        if (!url || !url->is<std::string>()) {
            result->error("bad_arguments", "openUrl needs a map with the text \"url\"");
            return;
        }
        system_facts::openUrl(*url->as<std::string>());
        // Success means only that the address was handed over, since system_facts::openUrl returns
        // nothing.
        result->success();
    } else {
        result->notImplemented();
    }
}

}  // namespace zr_common

void ZrCommonPluginCApiRegisterWithRegistrar(LumoraPluginRegistrar* registrar) {
    try {
        zr_common::ZrCommonPlugin::registerWithRegistrar(
            embedding::PluginRegistrarManager::instance().registrarFor(registrar));
    } catch (...) {
        // Nothing may unwind into the host; without its handler the channel answers "not implemented".
    }
}
