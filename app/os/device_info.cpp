#include "os/device_info.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

#include "base/replaceable.h"

#ifdef Q_OS_WIN
#include <QSettings>
#endif

void DeviceInfo::parseKernelRelease(const QString& release, DeviceInfo& into) {
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const auto m = numbers.match(release);
    into.major = m.captured(1).toInt();
    into.minor = m.captured(2).toInt();
    into.build = m.captured(3).toInt();
}

DeviceInfo DeviceInfo::read() {
    if (const DeviceInfo* replacement = Replaceable<DeviceInfo>::replacement()) return *replacement;
    DeviceInfo info;
#ifdef Q_OS_WIN
    const QStringList v = QSysInfo::kernelVersion().split(u'.');
    info.major = v.value(0).toInt();
    info.minor = v.value(1).toInt();
    info.build = v.value(2).toInt();
    QSettings sqm(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\SQMClient"), QSettings::NativeFormat);
    info.machineId = sqm.value(QStringLiteral("MachineId")).toString();
#else
    parseKernelRelease(QSysInfo::kernelVersion(), info);
    QFile id(QStringLiteral("/etc/machine-id"));
    if (id.open(QIODevice::ReadOnly)) info.machineId = QString::fromLatin1(id.readAll()).trimmed();
#endif
    return info;
}
