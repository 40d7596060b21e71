#pragma once
// The plugin library's one export, called once by the host at start-up.

#include "embedding/plugin_api.h"

#ifdef __cplusplus
extern "C" {
#endif

LUMORA_PLUGIN_EXPORT void ZrCommonPluginCApiRegisterWithRegistrar(LumoraPluginRegistrar* registrar);

#ifdef __cplusplus
}
#endif
