/*
 * Puts the program's questions to the native plugin as coroutines and turns the replies into Qt
 * values. The single getters let errors through to their caller. getScreenSizeAndRegion() goes
 * through the two load functions instead, which log an error and leave their part of the result
 * untouched.
 */
#include "desktop/plugin_helper.h"

#include <QDebug>
#include <stdexcept>
#include <vector>

#include "base/async.h"
#include "base/logger_helper.h"
#include "core/provisioning.h"
#include "zr_common/zr_common.h"

namespace {
// The type must match exactly: a whole number sent as an integer is an error too, not converted.
double floatEntry(const embedding::Value& map, const char* key) {
    const embedding::Value* entry = map.find(key);
    if (!entry || !entry->is<double>())
        throw std::runtime_error(std::string("type error: the screen size's \"") + key + "\" is not a float");
    return *entry->as<double>();
}

void pluginFailed(const char* what, const std::exception& e) {
    const QString message = QStringLiteral("The native helper plugin gave no %1").arg(QLatin1String(what));
    qWarning().noquote() << message << "-" << e.what();
    logger.e(message, QString::fromUtf8(e.what()));
}

// Writes through a reference across a wait, so the caller must keep the target alive until the
// task ends.
QCoro::Task<> loadScreenSize(std::optional<QSizeF>& out) {
    try {
        out = co_await PluginHelper::getScreenSize();
    } catch (const std::exception& e) {
        pluginFailed("screen size", e);
    }
}

QCoro::Task<> loadRegion(QString& out) {
    try {
        out = co_await PluginHelper::getSystemRegion();
    } catch (const std::exception& e) {
        pluginFailed("region", e);
    }
}
}  // namespace

QCoro::Task<> PluginHelper::openUrl() {
    co_await ZrCommon::openUrl(Provisioning::text("/webview2DownloadUrl"));
}

QCoro::Task<QString> PluginHelper::getSystemRegion() {
    const std::optional<QString> region = co_await ZrCommon::getSystemRegion();
    // Upper case lets callers compare codes directly: "de" comes back as "DE".
    co_return region.value_or(QString()).toUpper();
}

QCoro::Task<std::optional<QSizeF>> PluginHelper::getScreenSize() {
    const embedding::Value reply = co_await ZrCommon::getScreenSize();
    if (!reply.is<embedding::ValueMap>()) co_return std::nullopt;
    co_return QSizeF(floatEntry(reply, "width"), floatEntry(reply, "height"));
}

QCoro::Task<PluginHelperFacts> PluginHelper::getScreenSizeAndRegion() {
    PluginHelperFacts facts;
    std::vector<QCoro::Task<>> questions;
    // QCoro tasks start when called, so both questions are under way before the wait below.
    questions.push_back(loadScreenSize(facts.screenSize));
    questions.push_back(loadRegion(facts.regionCode));
    // Both tasks hold references into facts, so it must not be returned before they have ended.
    co_await Async::whenAll(std::move(questions));
    co_return facts;
}
