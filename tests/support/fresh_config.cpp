#include "support/fresh_config.h"

#include <QDir>

#include "global/config.h"
#include "support/test_env.h"

namespace FreshConfig {
void start(const QByteArray& iniText) {
    Config::resetForTesting();
    const QString home = TestEnv::freshDataHome();
    if (!iniText.isEmpty())
        TestEnv::writeFile(QDir(home).filePath(QStringLiteral("Corvane/") + QStringLiteral(LUMORA_APP_NAME) +
                                               QStringLiteral("/config.ini")),
                           iniText);
    QCoro::waitFor(Config::init());
}
}  // namespace FreshConfig
