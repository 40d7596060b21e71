#ifndef LUMORA_PLUGIN_API_H_
#define LUMORA_PLUGIN_API_H_
/* The binary interface between the program and its plugin libraries. Only C
 * types cross it. Every handle the host gives out starts with the host's
 * function table, so a plugin calls the host through that table and needs no
 * symbol of the program at load time. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LUMORA_PLUGIN_API_VERSION 1

typedef struct LumoraPluginApi LumoraPluginApi;
typedef struct LumoraPluginRegistrar LumoraPluginRegistrar;
typedef struct LumoraMessenger LumoraMessenger;
/* Opaque: identifies one received message until it has been answered. */
typedef struct LumoraMessageResponseHandle LumoraMessageResponseHandle;

typedef struct {
    size_t struct_size;
    const char* channel;
    const uint8_t* message;
    size_t message_size;
    const LumoraMessageResponseHandle* response_handle;
} LumoraMessengerMessage;

typedef void (*LumoraMessageCallback)(LumoraMessenger* messenger, const LumoraMessengerMessage* message,
                                      void* user_data);
typedef void (*LumoraRegistrarDestructionHandler)(LumoraPluginRegistrar* registrar);

struct LumoraPluginApi {
    uint32_t version;
    LumoraMessenger* (*registrar_get_messenger)(LumoraPluginRegistrar* registrar);
    void (*registrar_set_destruction_handler)(LumoraPluginRegistrar* registrar,
                                              LumoraRegistrarDestructionHandler handler);
    /* A null callback removes the channel's handler. */
    void (*messenger_set_callback)(LumoraMessenger* messenger, const char* channel,
                                   LumoraMessageCallback callback, void* user_data);
    /* False when the handle is unknown or was already answered. */
    bool (*messenger_send_response)(LumoraMessenger* messenger, const LumoraMessageResponseHandle* handle,
                                    const uint8_t* data, size_t data_size);
};

/* The host's own data follows the table. */
struct LumoraPluginRegistrar {
    const LumoraPluginApi* api;
};
struct LumoraMessenger {
    const LumoraPluginApi* api;
};

static inline LumoraMessenger* LumoraPluginRegistrarGetMessenger(LumoraPluginRegistrar* registrar) {
    return registrar->api->registrar_get_messenger(registrar);
}

static inline void LumoraPluginRegistrarSetDestructionHandler(LumoraPluginRegistrar* registrar,
                                                              LumoraRegistrarDestructionHandler handler) {
    registrar->api->registrar_set_destruction_handler(registrar, handler);
}

static inline void LumoraMessengerSetCallback(LumoraMessenger* messenger, const char* channel,
                                              LumoraMessageCallback callback, void* user_data) {
    messenger->api->messenger_set_callback(messenger, channel, callback, user_data);
}

static inline bool LumoraMessengerSendResponse(LumoraMessenger* messenger,
                                               const LumoraMessageResponseHandle* handle, const uint8_t* data,
                                               size_t data_size) {
    return messenger->api->messenger_send_response(messenger, handle, data, data_size);
}

/* The one function a plugin library exports; the host calls it once. */
typedef void (*LumoraPluginRegisterFunction)(LumoraPluginRegistrar* registrar);

#if defined(_WIN32)
#define LUMORA_PLUGIN_EXPORT __declspec(dllexport)
#else
#define LUMORA_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
}
#endif

#endif /* LUMORA_PLUGIN_API_H_ */
