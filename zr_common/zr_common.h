#pragma once
// The plugin's operations for the program: each forwards to the platform instance.

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

#include "embedding/common/value.h"

class ZrCommon {
public:
    // Starts the platform's call and completes without awaiting it.
    static QCoro::Task<> openUrl(QString url);
    static QCoro::Task<std::optional<QString>> getSystemRegion();
    static QCoro::Task<embedding::Value> getScreenSize();
};
