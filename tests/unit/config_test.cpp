#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "support/event_loop.h"

#include "base/async.h"
#include "core/config.h"
#include "core/web_addresses.h"
#include "support/config_fixture.h"

namespace {
QString b64(const char* json) { return QString::fromLatin1(QByteArray(json).toBase64()); }

using ConfigTest = ConfigFixture;

TEST_F(ConfigTest, NoFileGivesDefaultsAndCreatesNothing) {
    init();
    EXPECT_EQ(Config::appType(), QStringLiteral("saas"));
    EXPECT_FALSE(Config::isDev());
    EXPECT_EQ(Config::webviewInspectable(), std::nullopt);
    EXPECT_EQ(Config::appLanguageCode(), QStringLiteral("en"));
    EXPECT_FALSE(QFileInfo::exists(iniPath()));
    EXPECT_EQ(Config::supportDir(), QDir::toNativeSeparators(supportDir()));
}

// The folder is the application's own data folder, named by the organisation
// and the application (on Windows the roaming one), not a fixed path.
TEST_F(ConfigTest, SupportFolderIsNamedByOrganisationAndApplication) {
    const QString organisation = QCoreApplication::organizationName();
    QCoreApplication::setOrganizationName(QStringLiteral("Elsewhere"));
    init();
    QCoreApplication::setOrganizationName(organisation);
    EXPECT_EQ(Config::supportDir(), QDir::toNativeSeparators(dataHome + QStringLiteral("/Elsewhere/Lumora")));
    EXPECT_TRUE(QFileInfo(Config::supportDir()).isDir());
}

TEST_F(ConfigTest, SubFoldersAreMadeByTheirGetters) {
    init();
    for (const QString& dir : {Config::userDataDir(), Config::httpCacheDir(), Config::webviewDataDir(),
                               Config::logDir()})
        EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
    EXPECT_TRUE(Config::httpCacheDir().endsWith(QStringLiteral("/cache")));
    EXPECT_TRUE(Config::userDataDir().endsWith(QStringLiteral("/data")));
}

TEST_F(ConfigTest, SecondInitIsAnError) {
    init();
    EXPECT_THROW(init(), std::logic_error);
}

TEST_F(ConfigTest, DeviceFacts) {
    init();
    EXPECT_EQ(Config::deviceId(), QStringLiteral("1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d"));
    EXPECT_EQ(Config::systemVersion(), QStringLiteral("10.0.22631"));
    EXPECT_EQ(Config::appName(), QStringLiteral("Lumora"));
}

struct IniCase {
    const char* name;
    const char* ini;
    bool dev;
    std::optional<bool> inspectable;
    const char* appType;
    const char* language;
};

class ConfigValues : public ConfigFixture, public testing::WithParamInterface<IniCase> {};

TEST_P(ConfigValues, ReadFromConfigIni) {
    writeIni(GetParam().ini);
    init();
    EXPECT_EQ(Config::isDev(), GetParam().dev);
    EXPECT_EQ(Config::webviewInspectable(), GetParam().inspectable);
    EXPECT_EQ(Config::appType(), QString::fromUtf8(GetParam().appType));
    EXPECT_EQ(Config::appLanguageCode(), QString::fromUtf8(GetParam().language));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigValues,
    testing::Values(
        IniCase{"EnvLowerCaseIsNotDev", "[Main]\nEnv=dev\n", false, std::nullopt, "saas", "en"},
        IniCase{"DevForcesInspectable", "[Main]\nEnv=DEV\nWebviewInspectable=false\n", true, true, "saas",
                "en"},
        IniCase{"InspectableCapitals", "[Main]\nWebviewInspectable=TRUE\n", false, true, "saas", "en"},
        IniCase{"InspectableFalse", "[Main]\nWebviewInspectable=False\n", false, false, "saas", "en"},
        IniCase{"InspectableYesIsNone", "[Main]\nWebviewInspectable=yes\n", false, std::nullopt, "saas", "en"},
        IniCase{"AppTypeTrimmed", "[Main]\nAppType=  edu  \n", false, std::nullopt, "edu", "en"},
        IniCase{"EmptyAppTypeIsSaas", "[Main]\nAppType=\n", false, std::nullopt, "saas", "en"},
        IniCase{"ChineseSimplified", "[Main]\nLanguage=ChineseSimplified\n", false, std::nullopt, "saas", "zh"},
        IniCase{"ChineseTraditionalKeepsTw", "[Main]\nLanguage=ChineseTraditional\n", false, std::nullopt,
                "saas", "tw"},
        IniCase{"UnknownLanguageIsSystem", "[Main]\nLanguage=Klingon\n", false, std::nullopt, "saas", "en"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigTest, LanguageSwitchesTheInterface) {
    writeIni("[Main]\nLanguage=Japanese\n");
    init();
    ASSERT_TRUE(I18N::currentLocale().has_value());
    EXPECT_EQ(I18N::currentLocale()->text(), QStringLiteral("ja"));
}

TEST_F(ConfigTest, SameLanguageCodeDoesNotSwitch) {
    Replaceable<QString, I18N>::ScopedValue systemLocale(QStringLiteral("zh_Hant_TW"));
    writeIni("[Main]\nLanguage=ChineseSimplified\n");
    init();
    EXPECT_FALSE(I18N::currentLocale().has_value());
    EXPECT_EQ(I18N::getCurrentLocale().text(), QStringLiteral("zh_Hant"));
}

TEST_F(ConfigTest, ClearCacheWipesCacheAndWebviewOnly) {
    writeIni("[Main]\nClearCache=true\n");
    TestEnv::writeFile(supportDir() + QStringLiteral("/cache/db/file"), "x");
    TestEnv::writeFile(supportDir() + QStringLiteral("/webview/Local Storage/x"), "x");
    TestEnv::writeFile(supportDir() + QStringLiteral("/data/.device.bin"), "keep");
    init();
    EXPECT_FALSE(QFileInfo::exists(supportDir() + QStringLiteral("/cache/db")));
    EXPECT_FALSE(QFileInfo::exists(supportDir() + QStringLiteral("/webview/Local Storage")));
    EXPECT_EQ(TestEnv::readFile(supportDir() + QStringLiteral("/data/.device.bin")), "keep");
    EXPECT_EQ(readIni(), "\n[Main]\nClearCache = false\n");
    EXPECT_FALSE(Config::existClearCache());
}

TEST_F(ConfigTest, ClearCacheNeedsExactTrue) {
    writeIni("[Main]\nClearCache=TRUE\n");
    TestEnv::writeFile(supportDir() + QStringLiteral("/cache/keep"), "x");
    init();
    EXPECT_TRUE(QFileInfo::exists(supportDir() + QStringLiteral("/cache/keep")));
    EXPECT_EQ(readIni(), "[Main]\nClearCache=TRUE\n");
}

TEST_F(ConfigTest, DefaultSectionIsWrittenBeforeMain) {
    writeIni("Top=1\n[Main]\nA=b\n");
    init();
    Config::setClearCache(true);
    EXPECT_EQ(readIni(), "Top = 1\n[Main]\nA = b\nClearCache = true\n");
}

TEST_F(ConfigTest, UnreadableFileIsKeptAsBackupBeforeTheFirstWrite) {
    const QByteArray broken = "[Main]\nthis line is not an entry\nLanguage=Japanese\n";
    writeIni(broken);
    init();
    EXPECT_EQ(Config::appLanguageCode(), QStringLiteral("en"));
    EXPECT_EQ(readIni(), broken);  // untouched until the program writes
    Config::setClearCache(true);
    EXPECT_EQ(TestEnv::readFile(iniPath() + QStringLiteral(".bak")), broken);
    EXPECT_EQ(readIni(), "\n[Main]\nClearCache = true\n");
}

TEST_F(ConfigTest, UnreadableFileStaysWhenNoBackupCanBeMade) {
    const QByteArray broken = "[Main]\nthis line is not an entry\n";
    writeIni(broken);
    init();
    QDir().mkpath(iniPath() + QStringLiteral(".bak"));  // a folder where the copy belongs
    EXPECT_FALSE(Config::setClearCache(true));
    EXPECT_EQ(readIni(), broken);
    EXPECT_TRUE(Config::existClearCache()) << "kept in memory";

    QDir(iniPath() + QStringLiteral(".bak")).removeRecursively();
    EXPECT_TRUE(Config::setClearCache(true));
    EXPECT_EQ(TestEnv::readFile(iniPath() + QStringLiteral(".bak")), broken);
}

TEST_F(ConfigTest, WriteThatFailsIsReported) {
    init();
    QDir().mkpath(iniPath());  // a folder where the file belongs
    EXPECT_FALSE(Config::setClearCache(true));
    EXPECT_FALSE(Config::setIniConfig(QStringLiteral("AppType"), QStringLiteral("edu"), true));
    EXPECT_TRUE(Config::setIniConfig(QStringLiteral("AppType"), QStringLiteral("edu")));
}

TEST_F(ConfigTest, FileAboveOneMegabyteIsSetAsideLikeAnUnreadableOne) {
    // Both files are valid; only the larger is refused, and kept.
    for (const qsizetype size : {qsizetype(1024 * 1024), qsizetype(1024 * 1024 + 1)}) {
        SCOPED_TRACE(size);
        QByteArray text = "[Main]\nLanguage=Japanese\n";
        text += "Padding=" + QByteArray(size - text.size() - 9, 'x') + "\n";
        ASSERT_EQ(text.size(), size);
        writeIni(text);
        QFile::remove(iniPath() + QStringLiteral(".bak"));
        restartConfig();
        init();
        const bool refused = size > 1024 * 1024;
        EXPECT_EQ(Config::getIniConfig(QStringLiteral("Language")), refused ? QString() : QStringLiteral("Japanese"));
        Config::setClearCache(true);
        EXPECT_EQ(QFileInfo::exists(iniPath() + QStringLiteral(".bak")), refused);
        if (refused) EXPECT_EQ(TestEnv::readFile(iniPath() + QStringLiteral(".bak")), text);
    }
}

// A value that would make the file too large for the next start is not kept:
// the file, and the user's settings in it, stay readable.
TEST_F(ConfigTest, AValueTheFileCouldNotHoldIsRefused) {
    writeIni("[Main]\nLanguage=Japanese\n");
    init();
    EXPECT_FALSE(Config::setIniConfig(QStringLiteral("GAID"), QString(1024 * 1024, u'x'), true));
    EXPECT_EQ(Config::getIniConfig(QStringLiteral("GAID")), QString());
    EXPECT_EQ(readIni(), "[Main]\nLanguage=Japanese\n");

    // A track info the file holds, whose type it cannot hold beside it once
    // its controls are escaped.
    const QByteArray json = "{\"apptype\":\"" + QByteArray(75 * 1024, '\x01').replace("\x01", "\\u0001") + "\"}";
    const QString info = b64(json.constData());
    Async::waitFor(Config::setTrackInfo(info));
    drainEvents();
    EXPECT_TRUE(Config::setIniConfig(QStringLiteral("Zoom"), QStringLiteral("125"), true));
    restartConfig();
    init();
    EXPECT_FALSE(QFileInfo::exists(iniPath() + QStringLiteral(".bak")));
    EXPECT_EQ(Config::getIniConfig(QStringLiteral("Language")), QStringLiteral("Japanese"));
    EXPECT_EQ(Config::getIniConfig(QStringLiteral("Zoom")), QStringLiteral("125"));
    EXPECT_EQ(Config::getIniConfig(QStringLiteral("TrackInfo")), info);
    EXPECT_EQ(Config::getIniConfig(QStringLiteral("AppType")), QString());
}

// Written back with its spaces around "=", a file written by hand just under
// the limit would grow past it: it is left as it is, and a change that does
// not make it longer still counts for this run.
TEST_F(ConfigTest, AHandWrittenFileThatWouldWriteLongerIsLeftAsItIs) {
    QByteArray text = "[Main]\nLanguage=German\n";
    for (int i = 0; text.size() < 1000 * 1000; ++i) text += "k" + QByteArray::number(i) + "=v\n";
    writeIni(text);
    init();
    EXPECT_FALSE(Config::setIniConfig(QStringLiteral("Zoom"), QStringLiteral("125"), true));
    EXPECT_TRUE(Config::setIniConfig(QStringLiteral("Language"), QStringLiteral("French")));
    EXPECT_EQ(Config::getIniConfig(QStringLiteral("Language")), QStringLiteral("French"));
    Async::waitFor(Config::setTrackInfo(b64(R"({"apptype":"edu"})")));
    drainEvents();
    EXPECT_EQ(readIni(), text);

    restartConfig();
    init();
    EXPECT_EQ(Config::getIniConfig(QStringLiteral("Language")), QStringLiteral("German"));
    EXPECT_FALSE(QFileInfo::exists(iniPath() + QStringLiteral(".bak")));
}

TEST_F(ConfigTest, InvalidUtf8IsUnreadable) {
    writeIni("[Main]\nAppType=\xff\xfe\n");
    init();
    EXPECT_EQ(Config::appType(), QStringLiteral("saas"));
    Config::setClearCache(false);
    EXPECT_EQ(TestEnv::readFile(iniPath() + QStringLiteral(".bak")), "[Main]\nAppType=\xff\xfe\n");
}

TEST_F(ConfigTest, SetTrackInfoStoresFieldsAndWritesLater) {
    init();
    const QString info = b64(R"({"appvisitor":"v1","appgaid":"g1","apptype":"edu"})");
    Async::waitFor(Config::setTrackInfo(info));
    EXPECT_EQ(Config::getIniConfig(QStringLiteral("AppType")), QStringLiteral("edu"));
    EXPECT_EQ(Config::getIniConfig(QStringLiteral("GAID")), QStringLiteral("g1"));
    EXPECT_EQ(Config::getIniConfig(QStringLiteral("VisitorID")), QStringLiteral("v1"));
    EXPECT_TRUE(Config::appHomePageUrl().endsWith(QStringLiteral("apptype=edu-win&lang=en&appgaid=g1&appvisitor=v1")));
    drainEvents();
    EXPECT_EQ(readIni(), ("\n[Main]\nTrackInfo = " + info + "\nAppType = edu\nGAID = g1\nVisitorID = v1\n").toUtf8());
}

// The service's fields are stored as they come; a line break in one once
// wrote a file that the next start could not read, losing the user's settings.
TEST_F(ConfigTest, TrackInfoFieldsWithLineBreaksSurviveTheNextStart) {
    writeIni("[Main]\nLanguage=Japanese\n");
    init();
    const QString info = b64(R"({"appvisitor":"v\r\n1","appgaid":" g1\t","apptype":"saas\nchannel-b"})");
    Async::waitFor(Config::setTrackInfo(info));
    drainEvents();

    restartConfig();
    init();
    EXPECT_EQ(Config::getIniConfig(QStringLiteral("Language")), QStringLiteral("Japanese"));
    EXPECT_EQ(Config::appLanguageCode(), QStringLiteral("ja"));
    EXPECT_EQ(Config::getIniConfig(QStringLiteral("AppType")), QStringLiteral("saas\nchannel-b"));
    EXPECT_EQ(Config::getIniConfig(QStringLiteral("GAID")), QStringLiteral(" g1\t"));
    EXPECT_EQ(Config::getIniConfig(QStringLiteral("VisitorID")), QStringLiteral("v\r\n1"));
    EXPECT_EQ(Config::getIniConfig(QStringLiteral("TrackInfo")), info);
    EXPECT_FALSE(QFileInfo::exists(iniPath() + QStringLiteral(".bak"))) << "the file was readable";
}

TEST_F(ConfigTest, UndecodableTrackInfoIsStoredAlone) {
    writeIni("[Main]\nAppType=edu\n");
    init();
    Async::waitFor(Config::setTrackInfo(QStringLiteral("not base64!")));
    EXPECT_TRUE(Config::existTrackInfo());
    EXPECT_EQ(Config::getTrackInfo(), std::nullopt);
    EXPECT_EQ(Config::appType(), QStringLiteral("edu"));
    EXPECT_FALSE(Config::getIniConfig(QStringLiteral("GAID")).size());
}

TEST_F(ConfigTest, EmptyTrackInfoStillCounts) {
    writeIni("[Main]\nTrackInfo=\n");
    init();
    EXPECT_TRUE(Config::existTrackInfo());
    EXPECT_EQ(Config::getTrackInfo(), std::nullopt);
}

struct TrackCase {
    const char* name;
    QString value;
    std::optional<EventTrackingTrackInfo> expected;
};

class TrackInfoDecoding : public testing::TestWithParam<TrackCase> {};

TEST_P(TrackInfoDecoding, FromBase64) { EXPECT_EQ(EventTrackingTrackInfo::fromBase64(GetParam().value), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, TrackInfoDecoding,
    testing::Values(
        TrackCase{"AllThree", b64(R"({"appvisitor":"v","appgaid":"g","apptype":"t"})"),
                  EventTrackingTrackInfo{QStringLiteral("v"), QStringLiteral("g"), QStringLiteral("t")}},
        TrackCase{"Partial", b64(R"({"apptype":"t"})"), EventTrackingTrackInfo{{}, {}, QStringLiteral("t")}},
        TrackCase{"EmptyObject", b64("{}"), EventTrackingTrackInfo{}},
        TrackCase{"NullMember", b64(R"({"appgaid":null})"), EventTrackingTrackInfo{}},
        // Bytes are characters one by one: UTF-8 "é" reads as two Latin-1 characters.
        TrackCase{"BytesAreLatin1", b64("{\"apptype\":\"\xc3\xa9\"}"),
                  EventTrackingTrackInfo{{}, {}, QString::fromLatin1("\xc3\xa9")}},
        TrackCase{"NotBase64", QStringLiteral("%%%"), std::nullopt},
        TrackCase{"NonAscii", QStringLiteral("éé=="), std::nullopt},
        TrackCase{"NotJson", b64("hello"), std::nullopt},
        TrackCase{"Array", b64("[1,2]"), std::nullopt},
        TrackCase{"NumberMember", b64(R"({"apptype":5})"), std::nullopt},
        TrackCase{"ObjectMember", b64(R"({"appgaid":{}})"), std::nullopt},
        TrackCase{"Empty", QString(), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrackInfo, JsonKeepsKeyOrder) {
    const EventTrackingTrackInfo info{QStringLiteral("v"), QStringLiteral("g"), QStringLiteral("t")};
    EXPECT_EQ(info.toJson(), QByteArray(R"({"appvisitor":"v","appgaid":"g","apptype":"t"})"));
}

struct AddressCase {
    const char* name;
    const char* ini;
    const char* region;
    const char* home;
    const char* api;
};

class Addresses : public ConfigFixture, public testing::WithParamInterface<AddressCase> {};

TEST_P(Addresses, HomePageAndApiBase) {
    writeIni(GetParam().ini);
    // The region as the native helper plugin would answer it.
    Async::waitFor(Config::init(std::nullopt, QString::fromUtf8(GetParam().region)));
    EXPECT_EQ(Config::appHomePageUrl().toStdString(), GetParam().home);
    EXPECT_EQ(Config::apiBaseUrl().toStdString(), GetParam().api);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Addresses,
    testing::Values(
        AddressCase{"International", "", "US", "https://app.lumora.test/app/recents?apptype=saas-win&lang=en",
                    "https://gw.lumora-api.test"},
        AddressCase{"NoRegionIsInternational", "", "", "https://app.lumora.test/app/recents?apptype=saas-win&lang=en",
                    "https://gw.lumora-api.test"},
        AddressCase{"MainlandWithVisitor", "[Main]\nLanguage=ChineseSimplified\nGAID=\nVisitorID=abc\n", "CN",
                    "https://cn.lumora.test/app/recents?apptype=saas-win&lang=zh&appvisitor=abc",
                    "https://aw.lumora-api.test"},
        AddressCase{"EduApp", "[Main]\nAppType=edu\n", "DE", "https://app.lumora.test/app/recents?apptype=edu-win&lang=en",
                    "https://gw.lumora-api.test"},
        AddressCase{"GaidEncoded", "[Main]\nGAID=a b&c\n", "FR",
                    "https://app.lumora.test/app/recents?apptype=saas-win&lang=en&appgaid=a%20b%26c",
                    "https://gw.lumora-api.test"},
        AddressCase{"OrdinaryIdentifiersAsTheyAre", "[Main]\nGAID=1234567890.1712345678\nVisitorID=v_9-a.b~c\n", "US",
                    "https://app.lumora.test/app/recents?apptype=saas-win&lang=en&appgaid=1234567890.1712345678"
                    "&appvisitor=v_9-a.b~c",
                    "https://gw.lumora-api.test"},
        AddressCase{"DevMainland", "[Main]\nEnv=DEV\n", "CN",
                    "https://devcn.lumora.test/app/recents?apptype=saas-win&lang=en", "https://devaw.lumora-api.test"},
        AddressCase{"DevInternational", "[Main]\nEnv=DEV\n", "JP",
                    "https://dev.lumora.test/app/recents?apptype=saas-win&lang=en",
                    "https://devgw.lumora-api.test"}),
    [](const auto& info) { return std::string(info.param.name); });

// Stored values (config.ini, the attribution answer) are one value each: they
// never add parameters, end the query or start a fragment.
struct StoredValueCase {
    const char* name;
    const char* gaid;
    const char* visitor;
};

class StoredValues : public ConfigFixture, public testing::WithParamInterface<StoredValueCase> {};

TEST_P(StoredValues, ReadBackAsTheyWereStored) {
    init();
    Config::setIniConfig(QStringLiteral("GAID"), QString::fromUtf8(GetParam().gaid));
    Config::setIniConfig(QStringLiteral("VisitorID"), QString::fromUtf8(GetParam().visitor));
    const QUrl home(Config::appHomePageUrl(), QUrl::StrictMode);
    ASSERT_TRUE(home.isValid()) << Config::appHomePageUrl().toStdString();
    EXPECT_FALSE(home.hasFragment());
    EXPECT_EQ(home.path(), QStringLiteral("/app/recents"));
    const QUrlQuery query(home);
    QStringList names;
    for (const auto& [name, value] : query.queryItems()) names << name;
    EXPECT_EQ(names.join(u','), QStringLiteral("apptype,lang,appgaid,appvisitor"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("appgaid"), QUrl::FullyDecoded), QString::fromUtf8(GetParam().gaid));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("appvisitor"), QUrl::FullyDecoded),
              QString::fromUtf8(GetParam().visitor));
    // A "+" the service would read as a space is sent encoded.
    EXPECT_FALSE(home.query(QUrl::FullyEncoded).contains(u'+'));
    EXPECT_FALSE(WebAddresses::signInState(home).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, StoredValues,
    testing::Values(StoredValueCase{"SignInParameters", "x&state=s&action=login", "v&apptype=other"},
                    StoredValueCase{"FragmentAndEquals", "g#/elsewhere", "a=b=c"},
                    StoredValueCase{"PlusPercentAndSpace", "a+b %41%zz", "100%"},
                    StoredValueCase{"NonAscii", "Grüße", "访客 1"},
                    StoredValueCase{"Separators", "a;b/c?d", "[x]@y:z"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigTest, UserAgentNamesSystemAndApp) {
    init();
    EXPECT_EQ(Config::webviewUserAgent(), QStringLiteral("LumoraWebView/6.2.0 (Windows NT 10.0.22631) Lumora/") +
                                              QCoreApplication::applicationVersion());
}
}  // namespace
