#pragma once
// A fresh program home for each test: Config starts over in a new folder with
// an optional config.ini, a known machine and an English system locale; what
// the test put in place goes with the fixture.

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <gtest/gtest.h>
#include <optional>

#include "core/config.h"
#include "i18n/i18n.h"
#include "os/device_info.h"
#include "support/test_env.h"

class ConfigFixture : public testing::Test {
protected:
    void SetUp() override {
        dataHome = TestEnv::freshDataHome();
        I18N::setCurrentLocale(std::nullopt);
        I18N::setFallbackLocale(std::nullopt);
    }
    void TearDown() override {
        // A write the test left queued lands in its own folder, not in the next test's.
        QCoreApplication::processEvents();
    }

    QString supportDir() const { return dataHome + QStringLiteral("/Corvane/Lumora"); }
    QString iniPath() const { return supportDir() + QStringLiteral("/config.ini"); }
    void writeIni(const QByteArray& text) const { TestEnv::writeFile(iniPath(), text); }
    QByteArray readIni() const { return TestEnv::readFile(iniPath()); }
    void init() const;
    // The program starts over in the same folder: Config as before init.
    void restartConfig() {
        _config.reset();
        _config.emplace();
    }

    QString dataHome;

private:
    std::optional<Replaceable<Config::State>::ScopedValue> _config{std::in_place};
    Replaceable<QString, I18N>::ScopedValue _systemLocale{QStringLiteral("en_US")};
    Replaceable<DeviceInfo>::ScopedValue _device{
        DeviceInfo{10, 0, 22631, QStringLiteral("{1A2B3C4D-5E6F-7A8B-9C0D-1E2F3A4B5C6D}")}};
};
