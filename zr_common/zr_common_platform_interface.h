#pragma once
// The operations of the native helper plugin, behind one process-wide
// instance that tests may replace.

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

#include "embedding/common/value.h"

class ZrCommonPlatform {
public:
    virtual ~ZrCommonPlatform() = default;

    // Made on first use: the channel to the plugin.
    static ZrCommonPlatform& instance();
    // Throws std::invalid_argument unless the replacement carries this interface's token.
    static void setInstance(std::unique_ptr<ZrCommonPlatform> instance);

    virtual QCoro::Task<> openUrl(QString url) = 0;
    virtual QCoro::Task<std::optional<QString>> getSystemRegion() = 0;
    // The reply as received: a map, or null.
    virtual QCoro::Task<embedding::Value> getScreenSize() = 0;

protected:
    ZrCommonPlatform() : _token(&kToken) {}
    // A class that brings a token of its own is refused by setInstance.
    explicit ZrCommonPlatform(const void* token) : _token(token) {}

private:
    static const char kToken;
    const void* _token;
};
