#pragma once
// What the program asks the native helper plugin: the region, the screen size,
// and opening the browser engine's download page.

#include <QCoro/QCoroTask>
#include <QSizeF>
#include <QString>
#include <optional>

struct PluginHelperFacts {
    std::optional<QSizeF> screenSize;
    QString regionCode;
};

class PluginHelper {
public:
    // Completes once the call is sent, whatever the plugin does with it.
    static QCoro::Task<> openUrl();
    // Upper case; "" when the plugin gives no value.
    static QCoro::Task<QString> getSystemRegion();
    // The logical size; none when the reply is not a map. Throws when
    // "width" or "height" is not a floating-point number.
    static QCoro::Task<std::optional<QSizeF>> getScreenSize();
    // Both, asked together. The program works without them: a missing plugin
    // or an error reply is logged and leaves that part empty.
    static QCoro::Task<PluginHelperFacts> getScreenSizeAndRegion();
};
