#include <QStringList>
#include <gtest/gtest.h>

#include "i18n/i18n.h"

namespace {
class ParseLocale : public testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(ParseLocale, Normalises) {
    EXPECT_EQ(I18N::parseLocale(QString::fromUtf8(GetParam().first)).text().toStdString(), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Examples, ParseLocale,
                         testing::Values(std::pair{"zh_Hans_CN", "zh_Hans"}, std::pair{"zh-TW", "zh_Hant"},
                                         std::pair{"zh_Hant_HK", "zh_Hant"}, std::pair{"en_US", "en"},
                                         std::pair{"pt-BR", "pt"}, std::pair{"zh_HK", "en"},
                                         std::pair{"zh_SG", "en"}, std::pair{"tw", "en"}, std::pair{"da", "en"},
                                         std::pair{"nb_NO", "en"}, std::pair{"zh", "zh_Hans"},
                                         std::pair{"zh_CN", "zh_Hans"}, std::pair{"", "en"},
                                         std::pair{"ja_JP", "ja"}, std::pair{"de-AT-x", "de"},
                                         std::pair{"C", "en"}, std::pair{"_", "en"}));

const char* const kKeys[] = {"Clear cache", "Are you sure you want to clear the cache?",
                             "The application will close, requiring a manual restart.",
                             "Clear", "Cancel", "Quit", "Show", "About", "OK",
                             "You need to allow microphone permission to use this feature."};

struct TrCase {
    const char* locale;
    const char* key;
    const char* expected;
};

class Translate : public testing::TestWithParam<TrCase> {
protected:
    void SetUp() override {
        const auto locale = I18N::parseLocale(QString::fromUtf8(GetParam().locale));
        I18N::setCurrentLocale(locale);
        I18N::setFallbackLocale(locale);
    }
    void TearDown() override {
        I18N::setCurrentLocale(std::nullopt);
        I18N::setFallbackLocale(std::nullopt);
    }
};

TEST_P(Translate, Looks) {
    EXPECT_EQ(I18N::tr(QString::fromUtf8(GetParam().key)).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Translate,
    testing::Values(TrCase{"en", "Show", "Show Lumora"}, TrCase{"en", kKeys[9], kKeys[9]},
                    TrCase{"ja", "Show", "Lumoraを表示"}, TrCase{"ja", "OK", "OK"},
                    TrCase{"ja", kKeys[9], kKeys[9]}, TrCase{"ja", "Quit", "終了"},
                    TrCase{"zh_Hans", "Clear cache", "清除缓存"}, TrCase{"zh_Hans", kKeys[1], "您确定要清除缓存吗？"},
                    TrCase{"zh_Hans", kKeys[2], "应用程序将关闭，需要手动重新启动。"},
                    TrCase{"zh_Hans", "Clear", "清除"}, TrCase{"zh_Hans", "Cancel", "取消"},
                    TrCase{"zh_Hans", "Quit", "退出"}, TrCase{"zh_Hans", "Show", "显示"},
                    TrCase{"zh_Hans", "About", "关于"}, TrCase{"zh_Hans", "OK", "确定"},
                    TrCase{"zh_Hans", kKeys[9], "您需要允许麦克风权限才能使用此功能。"},
                    TrCase{"zh_Hans", "The cache could not be scheduled for clearing.", "无法安排清除缓存。"},
                    TrCase{"zh_Hant", "Show", "Show"}, TrCase{"zh_Hant", "Clear", "Clear"},
                    TrCase{"de", "Show", "Show"}, TrCase{"es", "Quit", "Quit"}, TrCase{"fr", "About", "About"},
                    TrCase{"it", "OK", "OK"}, TrCase{"ko", "Cancel", "Cancel"}, TrCase{"pt", "Show", "Show"},
                    TrCase{"en", "Version", "Version"}, TrCase{"zh_Hans", "Version", "Version"},
                    TrCase{"en", "Sign-in failed. Please try again.", "Sign-in failed. Please try again."},
                    TrCase{"ja", "Sign-in failed. Please try again.", "サインインに失敗しました。もう一度お試しください。"},
                    TrCase{"zh_Hans", "Sign-in failed. Please try again.", "登录失败，请重试。"},
                    TrCase{"de", "Sign-in failed. Please try again.", "Sign-in failed. Please try again."},
                    TrCase{"ja", "This link cannot be opened in Lumora.", "このリンクは Lumora で開けません。"},
                    TrCase{"zh_Hans", "This link cannot be opened in Lumora.", "无法在 Lumora 中打开此链接。"},
                    TrCase{"fr", "This link cannot be opened in Lumora.", "This link cannot be opened in Lumora."},
                    // The unreachable notice is all a user sees: in every locale.
                    TrCase{"de", "The Lumora service cannot be reached.", "Der Lumora-Dienst ist nicht erreichbar."},
                    TrCase{"en", "Retry", "Retry"}, TrCase{"es", "Retry", "Reintentar"},
                    TrCase{"fr", "Retry", "Réessayer"}, TrCase{"it", "Retry", "Riprova"}, TrCase{"ja", "Retry", "再試行"},
                    TrCase{"ko", "Retry", "다시 시도"}, TrCase{"pt", "Retry", "Tentar novamente"},
                    TrCase{"zh_Hans", "Retry", "重试"}, TrCase{"zh_Hant", "Retry", "重試"},
                    TrCase{"zh_Hant", "The Lumora service cannot be reached.", "無法連線到 Lumora 服務。"},
                    TrCase{"ja", "Check your internet connection. Lumora will keep trying by itself.",
                           "インターネット接続を確認してください。Lumora は自動的に再試行を続けます。"},
                    TrCase{"en", "Lumora wants to use your microphone", "Lumora wants to use your microphone"},
                    TrCase{"de", "Lumora wants to use your microphone", "Lumora möchte Ihr Mikrofon verwenden"},
                    TrCase{"zh_Hans", "Lumora wants to use your microphone", "Lumora 想要使用您的麦克风"},
                    TrCase{"zh_Hant", "Allow", "允許"}, TrCase{"ja", "Block", "ブロック"}));

// Each key has a text of its own in every locale but English.
void expectTranslatedEverywhere(std::initializer_list<const char*> keys) {
    for (const auto& info : I18N::supportedLocales()) {
        if (info.key == u"en") continue;
        I18N::setCurrentLocale(I18N::parseLocale(info.key));
        for (const char* key : keys)
            EXPECT_NE(I18N::tr(QString::fromUtf8(key)), QString::fromUtf8(key)) << info.key.toStdString() << ": " << key;
    }
    I18N::setCurrentLocale(std::nullopt);
}

TEST(I18N, UnreachableNoticeIsTranslatedForEveryLocale) {
    expectTranslatedEverywhere({"The Lumora service cannot be reached.",
                                "Check your internet connection. Lumora will keep trying by itself.", "Retry"});
}

// The user must know what they allow, whatever their language.
TEST(I18N, PermissionQuestionsAreTranslatedForEveryLocale) {
    expectTranslatedEverywhere({"Lumora wants to use your microphone", "Lumora wants to use your camera",
                                "Lumora wants to use your camera and microphone", "Lumora wants to share your screen",
                                "Lumora wants to show notifications", "Allow", "Block"});
}

// A page's questions stand between the user and their work; so does an
// export the page let go.
TEST(I18N, PageQuestionsAndTheLostExportAreTranslatedForEveryLocale) {
    expectTranslatedEverywhere({"Leave page?", "Changes you made may not be saved.", "Leave", "Stay", "%1 says",
                                "The page no longer offers the file."});
}

// What the program adds to its browser views speaks every language.
TEST(I18N, FindBarAndTheLinksEntryAreTranslatedForEveryLocale) {
    expectTranslatedEverywhere({"Find in page", "%1 of %2", "Previous", "Next", "Close find bar", "Open link in browser",
                                "Print..."});
}

TEST(I18N, NoCurrentLocaleGivesTheKey) {
    I18N::setCurrentLocale(std::nullopt);
    EXPECT_EQ(I18N::tr(QStringLiteral("Show")), QStringLiteral("Show"));
}

TEST(I18N, FallbackFillsWhatTheCurrentLocaleLacks) {
    I18N::setCurrentLocale(I18NLocale{QStringLiteral("de"), {}});
    I18N::setFallbackLocale(I18NLocale{QStringLiteral("en"), {}});
    EXPECT_EQ(I18N::tr(QStringLiteral("Show")), QStringLiteral("Show Lumora"));
    I18N::setCurrentLocale(std::nullopt);
    I18N::setFallbackLocale(std::nullopt);
}

TEST(I18N, SupportedLocalesInTableOrder) {
    QStringList keys;
    for (const auto& info : I18N::supportedLocales()) keys << info.key;
    EXPECT_EQ(keys.join(u','), QStringLiteral("de,en,es,fr,it,ja,ko,pt,zh_Hans,zh_Hant"));
    EXPECT_EQ(I18N::supportedLocales()[5].displayName, QStringLiteral("日本語"));
    EXPECT_EQ(I18N::supportedLocales()[9].englishName, QStringLiteral("Traditional Chinese"));
}

TEST(I18N, LanguageMap) {
    EXPECT_EQ(I18N::windowsIniLanguageMap().size(), 23u);
    EXPECT_EQ(I18N::languageCodeForName(QStringLiteral("PortugueseBrazil")), QStringLiteral("pt"));
    EXPECT_EQ(I18N::languageCodeForName(QStringLiteral("ChineseTraditional")), QStringLiteral("tw"));
    EXPECT_EQ(I18N::languageCodeForName(QStringLiteral("Arabic")), QStringLiteral("ar"));
    EXPECT_EQ(I18N::languageCodeForName(QStringLiteral("english")), std::nullopt);
}

TEST(I18N, CurrentLanguageFollowsSystemUntilSwitched) {
    I18N::setCurrentLocale(std::nullopt);
    Replaceable<QString, I18N>::ScopedValue systemLocale(QStringLiteral("zh_Hant_TW"));
    EXPECT_EQ(I18N::getCurrentLanguageCode(), QStringLiteral("zh"));
    I18N::updateLocale(QStringLiteral("tw"));  // not a supported locale
    EXPECT_EQ(I18N::getCurrentLocale().text(), QStringLiteral("en"));
    I18N::setCurrentLocale(std::nullopt);
}
}  // namespace
