/*
 * Turns each operation into a named call on the channel and converts the reply for the caller.
 */
#include "zr_common/zr_common_method_channel.h"

#include <stdexcept>

QCoro::Task<> MethodChannelZrCommon::openUrl(QString url) {
    methodChannel.sendMethodCall("openUrl", embedding::ValueMap{{"url", url.toStdString()}});
    co_return;
}

QCoro::Task<std::optional<QString>> MethodChannelZrCommon::getSystemRegion() {
    const embedding::Value reply = co_await methodChannel.invokeMethod("getSystemRegion");
    // Only a null reply becomes nullopt; an empty text, the plugin's answer for an unknown region,
    // comes back as an empty string.
    if (reply.isNull()) co_return std::nullopt;
    const auto* text = reply.as<std::string>();
    if (!text) throw std::runtime_error("the reply to getSystemRegion is not text");
    co_return QString::fromStdString(*text);
}

QCoro::Task<embedding::Value> MethodChannelZrCommon::getScreenSize() {
    co_return co_await methodChannel.invokeMethod("getScreenSize");
}
