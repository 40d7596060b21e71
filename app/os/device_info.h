#pragma once
// Facts about the machine: the operating system's version numbers and the
// machine identifier. Tests stand in their own machine through
// Replaceable<DeviceInfo>.

#include <QString>
#include <optional>

struct DeviceInfo {
    int major = 0;
    int minor = 0;
    int build = 0;
    QString machineId;  // "" when the system has none

    static DeviceInfo read();
    // "6.1.0-18-amd64" gives 6, 1, 0; missing numbers are 0.
    static void parseKernelRelease(const QString& release, DeviceInfo& into);
};
