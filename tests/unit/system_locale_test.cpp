// The system locale as the log records and the installation report send it,
// read by the real lookup in a child process whose locale environment is set,
// and the interface locale it leads to.
#include <cstdio>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <utility>

#include "i18n/i18n.h"
#include "os/system_locale.h"

namespace {
struct EnvCase {
    const char* name;
    const char* lcAll;       // nullptr: unset
    const char* lcMessages;  // nullptr: unset
    const char* lang;        // nullptr: unset
    const char* reported;    // what the peers receive
    const char* interface;   // the interface locale it gives
};

void PrintTo(const EnvCase& c, std::ostream* os) { *os << c.name; }

class SystemLocaleInChild : public testing::TestWithParam<EnvCase> {};

TEST_P(SystemLocaleInChild, IsWhatTheSystemReports) {
    const EnvCase& c = GetParam();
    const std::string expected = std::string("[") + c.reported + "|" + c.interface + "]";
    // Runs in the child: its environment is the system the program sees.
    const auto child = [&c] {
        I18N::setCurrentLocale(std::nullopt);
        const std::pair<const char*, const char*> variables[] = {
            {"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}};
        for (const auto& [variable, value] : variables) {
            if (value) setenv(variable, value, 1);
            else unsetenv(variable);
        }
        std::fprintf(stderr, "[%s|%s]\n", qPrintable(I18N::systemLocaleName()),
                     qPrintable(I18N::getCurrentLocale().text()));
        std::fflush(stderr);
        std::_Exit(0);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), testing::HasSubstr(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Environments, SystemLocaleInChild,
    testing::Values(EnvCase{"en_US", nullptr, nullptr, "en_US.UTF-8", "en_US", "en"},
                    EnvCase{"zh_CN", "zh_CN.UTF-8", nullptr, nullptr, "zh_CN", "zh_Hans"},
                    EnvCase{"zh_TW", nullptr, nullptr, "zh_TW.UTF-8", "zh_TW", "zh_Hant"},
                    EnvCase{"zh_HK", nullptr, nullptr, "zh_HK.UTF-8", "zh_HK", "en"},
                    EnvCase{"zh_MO", nullptr, nullptr, "zh_MO", "zh_MO", "en"},
                    EnvCase{"zh_SG", "zh_SG.GB2312", nullptr, nullptr, "zh_SG", "en"},
                    EnvCase{"zh_Hant_HK", nullptr, nullptr, "zh_Hant_HK", "zh_Hant_HK", "zh_Hant"},
                    EnvCase{"de_DE", nullptr, nullptr, "de_DE.UTF-8@euro", "de_DE", "de"},
                    EnvCase{"ScriptFromModifier", nullptr, nullptr, "sr_RS.UTF-8@latin", "sr_Latn_RS", "en"},
                    EnvCase{"LanguageOnly", nullptr, nullptr, "ja", "ja", "ja"},
                    EnvCase{"C", "C", nullptr, "de_DE.UTF-8", "en", "en"},
                    EnvCase{"C_UTF8", nullptr, nullptr, "C.UTF-8", "en", "en"},
                    EnvCase{"POSIX", nullptr, nullptr, "POSIX", "en", "en"},
                    EnvCase{"Unset", nullptr, nullptr, nullptr, "en", "en"},
                    EnvCase{"AllBeforeMessages", "ko_KR.UTF-8", "ja_JP.UTF-8", "de_DE.UTF-8", "ko_KR", "ko"},
                    EnvCase{"MessagesBeforeLang", nullptr, "ja_JP.UTF-8", "de_DE.UTF-8", "ja_JP", "ja"},
                    EnvCase{"EmptyCountsAsUnset", "", "", "fr_FR.UTF-8", "fr_FR", "fr"},
                    EnvCase{"NotALocale", nullptr, nullptr, "!!", "en", "en"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
    const char* system;
    const char* ours;
};

class SystemLocaleName : public testing::TestWithParam<NameCase> {};

// Windows reports names such as "zh-Hant-HK"; they take the same form.
TEST_P(SystemLocaleName, TakesOurForm) {
    EXPECT_EQ(SystemLocale::fromSystemName(QString::fromUtf8(GetParam().system)), QString::fromUtf8(GetParam().ours));
}

INSTANTIATE_TEST_SUITE_P(Names, SystemLocaleName,
                         testing::Values(NameCase{"en-US", "en_US"}, NameCase{"zh-Hant-HK", "zh_Hant_HK"},
                                         NameCase{"zh-CN", "zh_CN"}, NameCase{"sr-Latn-RS", "sr_Latn_RS"},
                                         NameCase{"es-419", "es_419"}, NameCase{"EN_us", "en_US"},
                                         NameCase{"fil-PH", "fil_PH"}, NameCase{"", ""}, NameCase{"C", ""},
                                         NameCase{"1234_US", ""}));
}  // namespace
