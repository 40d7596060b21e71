#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <memory>
#include <stdexcept>

#include "core/provisioning.h"

namespace TestEnv {
namespace {
std::unique_ptr<QTemporaryDir>& processDir() {
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}
}  // namespace

void prepareProcess() {
    processDir() = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", processDir()->filePath(QStringLiteral("data0")).toUtf8());
}

void prepareApplication() {
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral(LUMORA_APP_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMORA_APP_VERSION));
    Provisioning::load(provisioningPath());
}

QString provisioningPath() { return QStringLiteral(LUMORA_SOURCE_DIR "/provisioning/local.json"); }

QString freshDataHome() {
    static int counter = 0;
    const QString dir = processDir()->filePath(QStringLiteral("data%1").arg(++counter));
    QDir().mkpath(dir);
    qputenv("XDG_DATA_HOME", dir.toUtf8());
    return dir;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + path.toStdString());
    file.write(bytes);
}
}  // namespace TestEnv
