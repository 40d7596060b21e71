#include "helpers/plugin_helper.h"

#include <stdexcept>

#include "global/provisioning.h"
#include "zr_common/zr_common.h"

namespace {
double floatEntry(const embedding::Value& map, const char* key) {
    const embedding::Value* entry = map.find(key);
    if (!entry || !entry->is<double>())
        throw std::runtime_error(std::string("type error: the screen size's \"") + key + "\" is not a float");
    return *entry->as<double>();
}
}  // namespace

QCoro::Task<> PluginHelper::openUrl() {
    co_await ZrCommon::openUrl(Provisioning::text("/webview2DownloadUrl"));
}

QCoro::Task<QString> PluginHelper::getSystemRegion() {
    const std::optional<QString> region = co_await ZrCommon::getSystemRegion();
    co_return region.value_or(QString()).toUpper();
}

QCoro::Task<std::optional<QSizeF>> PluginHelper::getScreenSize() {
    const embedding::Value reply = co_await ZrCommon::getScreenSize();
    if (!reply.is<embedding::ValueMap>()) co_return std::nullopt;
    co_return QSizeF(floatEntry(reply, "width"), floatEntry(reply, "height"));
}
