// A Windows host for the plugin DLL, as the program would be one: LoadLibrary,
// the export found by its plain name, a registrar of its own. Each method named
// on the command line goes to the "zr_common" channel, without an argument, or
// as "method:HEX" with the map {"url": the UTF-8 text HEX spells} (the command
// line itself cannot carry every character); one line per reply is printed:
// the method and the reply's bytes in hex, or "-" for an empty reply.
// The registrar is destroyed at the end, so the plugin's teardown runs too.
// Its manifest makes it DPI aware and declares Windows 10, as a real host's does.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "embedding/common/standard_codec.h"
#include "embedding/plugin_api.h"

namespace {
struct Handler {
    std::string channel;
    LumoraMessageCallback callback = nullptr;
    void* userData = nullptr;
};

struct HostMessenger : LumoraMessenger {
    std::vector<Handler> handlers;
    std::vector<uint8_t> reply;
    int answers = 0;
};

struct HostRegistrar : LumoraPluginRegistrar {
    HostMessenger messenger;
    LumoraRegistrarDestructionHandler onDestroy = nullptr;
};

const auto* const kOpenMessage = reinterpret_cast<const LumoraMessageResponseHandle*>(1);

const LumoraPluginApi kApi = {
    LUMORA_PLUGIN_API_VERSION,
    [](LumoraPluginRegistrar* r) -> LumoraMessenger* { return &static_cast<HostRegistrar*>(r)->messenger; },
    [](LumoraPluginRegistrar* r, LumoraRegistrarDestructionHandler h) { static_cast<HostRegistrar*>(r)->onDestroy = h; },
    [](LumoraMessenger* m, const char* channel, LumoraMessageCallback callback, void* userData) {
        static_cast<HostMessenger*>(m)->handlers.push_back({channel, callback, userData});
    },
    [](LumoraMessenger* m, const LumoraMessageResponseHandle* handle, const uint8_t* data, size_t size) {
        auto* messenger = static_cast<HostMessenger*>(m);
        if (handle != kOpenMessage) return false;
        messenger->reply.assign(data, data + size);
        ++messenger->answers;
        return true;
    },
};

std::string unhex(const std::string& digits) {
    std::string bytes;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    char digits[3];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        text += digits;
    }
    return text;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: plugin_host DLL METHOD...\n");
        return 2;
    }
    HMODULE library = LoadLibraryA(argv[1]);
    if (!library) {
        std::fprintf(stderr, "LoadLibrary failed: %lu\n", GetLastError());
        return 3;
    }
    auto registerPlugin = reinterpret_cast<LumoraPluginRegisterFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, "ZrCommonPluginCApiRegisterWithRegistrar")));
    if (!registerPlugin) {
        std::fprintf(stderr, "no export ZrCommonPluginCApiRegisterWithRegistrar\n");
        return 4;
    }
    auto* registrar = new HostRegistrar();
    registrar->api = &kApi;
    registrar->messenger.api = &kApi;
    registerPlugin(registrar);

    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        const size_t colon = word.find(':');
        const std::string method = word.substr(0, colon);
        embedding::Value arguments;
        if (colon != std::string::npos)
            arguments = embedding::ValueMap{{embedding::Value("url"), embedding::Value(unhex(word.substr(colon + 1)))}};
        const auto message = embedding::StandardMethodCodec::instance().encodeMethodCall({method, arguments});
        HostMessenger& messenger = registrar->messenger;
        messenger.reply.clear();
        messenger.answers = 0;
        for (const Handler& handler : messenger.handlers) {
            if (handler.channel != "zr_common" || !handler.callback) continue;
            const LumoraMessengerMessage received{sizeof(LumoraMessengerMessage), "zr_common", message.data(),
                                                  message.size(), kOpenMessage};
            handler.callback(&messenger, &received, handler.userData);
        }
        if (messenger.answers != 1) {
            std::fprintf(stderr, "%s: %d answers\n", method.c_str(), messenger.answers);
            return 5;
        }
        std::printf("%s %s\n", method.c_str(), messenger.reply.empty() ? "-" : hex(messenger.reply).c_str());
    }

    if (!registrar->onDestroy) {
        std::fprintf(stderr, "no destruction handler\n");
        return 6;
    }
    registrar->onDestroy(registrar);
    delete registrar;
    std::printf("destroyed\n");
    return 0;
}
