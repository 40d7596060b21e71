#pragma once
// What every test process shares: the program's folders under a temporary
// home and the local provisioning profile.

#include <QString>
#include <QTemporaryDir>

namespace TestEnv {
// Before the application object: a private XDG data home for the process.
void prepareProcess();
// After it: names, version and provisioning as the program has them.
void prepareApplication();
// The provisioning profile the tests run with.
QString provisioningPath();
// A fresh XDG data home for one test; Config::init then builds its folders there.
QString freshDataHome();
// Reads or writes a whole file (tests only).
QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);
}  // namespace TestEnv
