#include "os/network_proxy.h"

#include <QNetworkProxyFactory>
#include <QStringList>
#include <QUrl>

namespace NetworkProxy {

void useSystemSettings() { QNetworkProxyFactory::setUseSystemConfiguration(true); }

namespace {
// "http://user:secret@proxy:3128" -> "http://***@proxy:3128".
QString withoutCredentials(const QString& value) {
    const qsizetype at = value.lastIndexOf(u'@');
    if (at < 0) return value;
    const qsizetype scheme = value.indexOf(QStringLiteral("://"));
    const qsizetype start = scheme >= 0 && scheme < at ? scheme + 3 : 0;
    return value.left(start) + QStringLiteral("***") + value.mid(at);
}
}  // namespace

QString describe(const QProcessEnvironment& environment) {
    QStringList set;
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"}) {
        const QString key = QString::fromLatin1(name);
        if (!environment.contains(key)) continue;
        set << key + u'=' + withoutCredentials(environment.value(key));
    }
    if (set.isEmpty()) return QStringLiteral("proxy: none in the environment (the desktop's settings apply where read)");
    return QStringLiteral("proxy: ") + set.join(QStringLiteral(", "));
}

}  // namespace NetworkProxy
