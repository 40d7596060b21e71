// Diagnostics a user switches on: "Diagnostics" in config.ini, the first line
// of start-up held until the logger knows its folder, and the proxy settings
// named without their passwords.
#include <QDir>
#include <QProcessEnvironment>
#include <algorithm>
#include <gtest/gtest.h>

#include "base/logger_helper.h"
#include "core/config.h"
#include "os/network_proxy.h"
#include "program/diagnostics.h"
#include "support/config_fixture.h"
#include "support/test_env.h"

namespace {
struct SwitchCase {
    const char* name;
    const char* ini;
    bool on;
};

class DiagnosticsSwitch : public ConfigFixture, public testing::WithParamInterface<SwitchCase> {};

TEST_P(DiagnosticsSwitch, ReadFromConfigIni) {
    writeIni(GetParam().ini);
    init();
    EXPECT_EQ(Config::diagnostics(), GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiagnosticsSwitch,
    testing::Values(SwitchCase{"Absent", "[Main]\nLanguage=English\n", false},
                    SwitchCase{"True", "[Main]\nDiagnostics = true\n", true},
                    SwitchCase{"Capitals", "[Main]\nDiagnostics=TRUE\n", true},
                    SwitchCase{"False", "[Main]\nDiagnostics=false\n", false},
                    SwitchCase{"YesIsNotTrue", "[Main]\nDiagnostics=yes\n", false},
                    SwitchCase{"OtherSection", "[Other]\nDiagnostics=true\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

using DiagnosticsStart = ConfigFixture;

// The global logger, as start-up drives it: the first line is said before
// config.ini is read, and is in the file once config.ini has switched
// diagnostics on and the logger has started.
TEST_F(DiagnosticsStart, ConfigIniSwitchesThemOnFromTheFirstLine) {
    ASSERT_FALSE(logger.initialised());
    ASSERT_FALSE(logger.diagnostics());
    Diagnostics::begin(false);
    writeIni("[Main]\nDiagnostics = true\n");
    init();
    Diagnostics::afterConfig();
    EXPECT_TRUE(logger.diagnostics());
    logger.init(Config::logDir());
    logger.d(QStringLiteral("after start"));

    const QByteArray text = TestEnv::readFile(logger.filePath());
    const QList<QByteArray> lines = text.trimmed().split('\n');
    ASSERT_GE(lines.size(), 4) << text.toStdString();
    EXPECT_TRUE(lines[0].contains("[I] " LUMORA_APP_NAME " ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(" starting on ")) << lines[0].toStdString();
    // What was said while config.ini was read comes before the switch.
    const auto switched = std::find_if(lines.begin(), lines.end(),
                                       [](const QByteArray& line) { return line.endsWith("[I] diagnostics from config.ini"); });
    ASSERT_NE(switched, lines.end()) << text.toStdString();
    EXPECT_TRUE((switched + 1)->contains("[I] support folder ")) << text.toStdString();
    EXPECT_TRUE(lines.last().endsWith("[D] after start"));
}

struct ProxyCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> environment;
    std::vector<const char*> shown;
    std::vector<const char*> hidden;
};

class ProxyDescription : public testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyDescription, NamesTheVariablesWithoutCredentials) {
    QProcessEnvironment environment;
    for (const auto& [name, value] : GetParam().environment)
        environment.insert(QString::fromLatin1(name), QString::fromUtf8(value));
    const QString text = NetworkProxy::describe(environment);
    for (const char* part : GetParam().shown) EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << text.toStdString();
    for (const char* part : GetParam().hidden) EXPECT_FALSE(text.contains(QString::fromUtf8(part))) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyDescription,
    testing::Values(
        ProxyCase{"None", {{"PATH", "/usr/bin"}}, {"proxy: none"}, {"PATH"}},
        ProxyCase{"Plain",
                  {{"https_proxy", "http://proxy.test:3128"}, {"no_proxy", "localhost,.internal.test"}},
                  {"https_proxy=http://proxy.test:3128", "no_proxy=localhost,.internal.test"},
                  {}},
        ProxyCase{"WithCredentials",
                  {{"HTTPS_PROXY", "http://ann:s3cret-pw@proxy.test:3128"}, {"http_proxy", "user:pw2@proxy.test:80"}},
                  {"HTTPS_PROXY=http://***@proxy.test:3128", "http_proxy=***@proxy.test:80"},
                  {"s3cret-pw", "ann:", "pw2"}}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
