/*
 * Holds the one platform instance, creating the channel version on first use unless a replacement
 * was set before.
 */
#include "zr_common/zr_common_platform_interface.h"

#include <stdexcept>

#include "zr_common/zr_common_method_channel.h"

const char ZrCommonPlatform::kToken = 0;

namespace {
std::unique_ptr<ZrCommonPlatform>& current() {
    static std::unique_ptr<ZrCommonPlatform> instance;
    return instance;
}
}  // namespace

ZrCommonPlatform& ZrCommonPlatform::instance() {
    if (!current()) current() = std::make_unique<MethodChannelZrCommon>();
    return *current();
}

void ZrCommonPlatform::setInstance(std::unique_ptr<ZrCommonPlatform> instance) {
    // The token is compared by address, so its value does not matter.
    if (!instance || instance->_token != &kToken)
        throw std::invalid_argument("the platform instance was not made with the interface's token");
    // This destroys the previous instance, so references obtained earlier from instance() become
    // invalid.
    current() = std::move(instance);
}
