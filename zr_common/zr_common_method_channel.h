#pragma once
// The plugin's operations as calls on the "zr_common" channel.

#include "embedding/host/host_method_channel.h"
#include "zr_common/zr_common_platform_interface.h"

class MethodChannelZrCommon : public ZrCommonPlatform {
public:
    const embedding::HostMethodChannel methodChannel{"zr_common"};

    // Completes once the call is sent; the reply is not awaited.
    QCoro::Task<> openUrl(QString url) override;
    QCoro::Task<std::optional<QString>> getSystemRegion() override;
    QCoro::Task<embedding::Value> getScreenSize() override;
};
