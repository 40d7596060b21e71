// The Windows plugin DLL, cross-built with mingw-w64, under wine64 on an X
// server of its own. The prefix is made once per run, with 144 DPI set in it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "embedding/common/standard_codec.h"
#include "support/event_loop.h"
#include "support/xvfb_display.h"

using namespace embedding;

namespace {
// The X server is started at this size, and the tests expect it back from the DLL as the physical
// size in pixels.
constexpr int kWidth = 2560;
constexpr int kHeight = 1440;
// Setup writes this to LogPixels and the tests divide it by 96. Any value but 96 will do, since at
// 96 the physical and the scaled sizes would be equal and a mix-up of the two would pass.
constexpr int kDpi = 144;

// The Windows versions the tests ask for; each has its own copy of the test
// host, which the prefix runs as that version.
const char* const kVersions[] = {"win10", "win8", "win7", "vista"};

// Wine shows the Unix root as drive Z:, so an absolute path such as /tmp/a/b.reg becomes
// Z:\tmp\a\b.reg. A relative path would not work here.
QString windowsPath(const QString& path) { return QStringLiteral("Z:") + QString(path).replace(u'/', u'\\'); }

class WineTest : public testing::Test {
protected:
    // Made once per run: the prefix, its DPI and the version of each host copy,
    // all in one registry import (every wine start costs seconds).
    static void SetUpTestSuite() {
        display = std::make_unique<XvfbDisplay>(kWidth, kHeight, 96);
        const QString prefix = QStringLiteral(WINE_PREFIX);
        QDir(prefix).removeRecursively();
        QDir().mkpath(prefix);
        wine({QStringLiteral("wineboot"), QStringLiteral("-i")});

        QString reg = QStringLiteral("REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"LogPixels\"=dword:%1\n")
                          .arg(kDpi, 8, 16, QChar(u'0'));
        for (const char* version : kVersions) {
            const QString host = hostFor(version);
            QFile::remove(host);
            if (!QFile::copy(QStringLiteral(PLUGIN_HOST), host)) throw std::runtime_error("cannot copy the test host");
            reg += QStringLiteral("\n[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\%1]\n\"Version\"=\"%2\"\n")
                       .arg(QFileInfo(host).fileName(), QLatin1String(version));
        }
        // Our receiver stands in for the browser as the https handler.
        QFile::remove(receiver());
        if (!QFile::copy(QStringLiteral(URL_RECEIVER), receiver())) throw std::runtime_error("cannot copy the receiver");
        const QString command = QStringLiteral("@=\"\\\"%1\\\" \\\"%2\\\"\"\n")
                                    .arg(QString(windowsPath(receiver())).replace(u'\\', QStringLiteral("\\\\")),
                                         QStringLiteral("%1"));
        for (const char* classes : {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER\\Software\\Classes"})
            reg += QStringLiteral("\n[%1\\https\\shell\\open\\command]\n").arg(QLatin1String(classes)) + command;
        importRegistry(reg);
        // The DPI counts from the next session on, as on Windows after signing
        // in again: wine 10's desktop keeps the DPI it started with and scales
        // the screen's figures for a process that handles DPI itself.
        endSession();
    }

    static void endSession() {
        run(QStringLiteral(WINESERVER), {QStringLiteral("-k")}, false);
        run(QStringLiteral(WINESERVER), {QStringLiteral("-w")}, false);
    }

    // Overwrites settings.reg with the given text and has regedit import it without dialogs. The
    // text must bring its own REGEDIT4 header. Values it does not name stay as they are, so a test
    // can change one setting and keep those made at setup.
    static void importRegistry(const QString& reg) {
        const QString regFile = QStringLiteral(WINE_PREFIX) + QStringLiteral("/settings.reg");
        QFile file(regFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(reg.toUtf8()) < 0) throw std::runtime_error("cannot write settings.reg");
        // Closing flushes the buffered text to disk before regedit, another process, reads it.
        file.close();
        wine({QStringLiteral("regedit"), QStringLiteral("/S"), windowsPath(regFile)});
    }

    static QString receiver() {
        return QFileInfo(QStringLiteral(WINE_PREFIX)).absolutePath() + QStringLiteral("/url_receiver.exe");
    }
    static QString received() {
        return QFileInfo(QStringLiteral(WINE_PREFIX)).absolutePath() + QStringLiteral("/url_receiver.txt");
    }
    static void TearDownTestSuite() {
        endSession();
        display.reset();
    }

    // Setup uses this name both for the copy and for its AppDefaults key, and callPlugin starts
    // the same file. A version outside kVersions has no copy to start.
    static QString hostFor(const char* version) {
        return QFileInfo(QStringLiteral(WINE_PREFIX)).absolutePath() +
               QStringLiteral("/plugin_host_%1.exe").arg(QLatin1String(version));
    }

    // Starts the program in the test prefix, waits for it and returns its standard output. With
    // mustSucceed, a program that does not start, crashes, exits with a code other than 0 or runs
    // past the limit throws, with its standard error in the message.
    static QString run(const QString& program, const QStringList& args, bool mustSucceed = true) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WINEPREFIX"), QStringLiteral(WINE_PREFIX));
        env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        // No downloads of the .NET and browser add-ons while the prefix is made.
        env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
        env.insert(QStringLiteral("DISPLAY"), display->name());
        process.setProcessEnvironment(env);
        process.start(program, args);
        // The limit is 300000 ms, five minutes. A process still running then is killed when the
        // QProcess is destroyed.
        const bool finished = process.waitForFinished(300000);
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        if (mustSucceed && (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0))
            throw std::runtime_error((program + u' ' + args.join(u' ') + QStringLiteral(" failed: ") +
                                      QString::fromUtf8(process.readAllStandardError()))
                                         .toStdString());
        return out;
    }
    static QString wine(const QStringList& args) { return run(QStringLiteral(WINE64), args); }

    // Runs the test host with the DLL and decodes each reply; an empty reply is absent.
    static std::map<std::string, std::optional<Envelope>> callPlugin(const char* version, const QStringList& methods) {
        // The host gets the DLL's path and then the method names, all in one wine start. Each
        // reply is read as a line of two words, the method's name and the envelope in hexadecimal,
        // or "-" for an empty reply.
        const QString out = wine(QStringList{hostFor(version), QStringLiteral(PLUGIN_DLL)} + methods);
        QStringList lines = out.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
        // The last line shows that the host got through to its end. value() gives an empty string
        // for an index out of range, so a run without output fails the check instead of reading
        // past the list.
        EXPECT_EQ(lines.value(lines.size() - 1), QStringLiteral("destroyed"));
        std::map<std::string, std::optional<Envelope>> replies;
        for (const QString& line : lines) {
            const QStringList parts = line.split(u' ');
            // Skips lines that are not a name and a reply, among them the closing "destroyed".
            if (parts.size() != 2) continue;
            std::optional<Envelope> envelope;
            if (parts[1] != u"-") {
                const QByteArray bytes = QByteArray::fromHex(parts[1].toLatin1());
                envelope = StandardMethodCodec::instance().decodeEnvelope(
                    reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
            }
            replies[parts[0].toStdString()] = envelope;
        }
        // Replies are keyed by name, so a missing line fails here, and so does a method asked for
        // twice in one call. The host's whole output is shown to tell which.
        EXPECT_EQ(replies.size(), static_cast<size_t>(methods.size())) << out.toStdString();
        return replies;
    }

    // Unwraps the value of a success envelope. An absent reply and an envelope of another kind
    // both throw, which googletest reports as a failure of the running test.
    static Value success(const std::optional<Envelope>& reply) {
        if (!reply || !std::holds_alternative<Value>(*reply)) throw std::runtime_error("not a success reply");
        return std::get<Value>(*reply);
    }

    static inline std::unique_ptr<XvfbDisplay> display;
};

// One row of the version test: the version the host runs as, which must be one of kVersions, and
// the full text the DLL has to answer.
struct VersionCase {
    const char* wineVersion;
    const char* text;
};

// googletest finds this by its name and prints the version in its messages instead of the bytes of
// the struct.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.wineVersion; }

// Being a suite of its own, it runs the inherited SetUpTestSuite again and so starts from a newly
// made prefix.
class PlatformVersionTest : public WineTest, public testing::WithParamInterface<VersionCase> {};

TEST_P(PlatformVersionTest, FollowsTheWindowsVersionOfThePrefix) {
    EXPECT_EQ(success(callPlugin(GetParam().wineVersion, {QStringLiteral("getPlatformVersion")})["getPlatformVersion"]),
              Value(GetParam().text));
}

// The text is compared in full: for vista it is "Windows " with the blank at its end and nothing
// after it.
INSTANTIATE_TEST_SUITE_P(Versions, PlatformVersionTest,
                         testing::Values(VersionCase{"win10", "Windows 10+"}, VersionCase{"win8", "Windows 8"},
                                         VersionCase{"win7", "Windows 7"}, VersionCase{"vista", "Windows "}));

TEST_F(WineTest, ScreenRegionAndUnknownNames) {
    auto replies = callPlugin("win10", {QStringLiteral("getScreenSize"), QStringLiteral("getSystemRegion"),
                               QStringLiteral("getscreensize"), QStringLiteral("getScreen"),
                               QStringLiteral("getPlatformVersions")});

    const Value screen = success(replies["getScreenSize"]);
    ASSERT_TRUE(screen.is<ValueMap>());
    EXPECT_EQ(*screen.find("physicalWidth"), Value(int32_t{kWidth}));
    EXPECT_EQ(*screen.find("physicalHeight"), Value(int32_t{kHeight}));
    // 144 / 96 gives 1.5, so the width is 2560 / 1.5 = 1706.67, compared unrounded, and the height
    // 1440 / 1.5 = 960.
    EXPECT_EQ(*screen.find("scaleFactor"), Value(kDpi / 96.0));
    EXPECT_EQ(*screen.find("width"), Value(kWidth / (kDpi / 96.0)));
    EXPECT_EQ(*screen.find("height"), Value(kHeight / (kDpi / 96.0)));

    const Value region = success(replies["getSystemRegion"]);
    ASSERT_TRUE(region.is<std::string>());
    // Only the form is checked, two capital letters, because no region is set in the prefix at
    // this point.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{2}$"))
                    .match(QString::fromStdString(*region.as<std::string>()))
                    .hasMatch())
        << *region.as<std::string>();

    // A name in other case, a shortened one and one with a letter too many: each must get the
    // empty reply, so names have to match as a whole.
    EXPECT_FALSE(replies["getscreensize"]);
    EXPECT_FALSE(replies["getScreen"]);
    EXPECT_FALSE(replies["getPlatformVersions"]);
}

// The shell hands the address to the program registered for https exactly as
// the page gave it: non-ASCII text, blanks and quotes included.
TEST_F(WineTest, OpenUrlReachesTheHttpsHandlerUnchanged) {
    // A file left from an earlier run would end the wait below at once with old text.
    QFile::remove(received());
    const QByteArray url = "https://app.lumora.test/Grüße und Karten/中文?q=\"zitat\" x&n='a b'#été";
    // In hexadecimal the address has no blanks, quotes or non-ASCII letters that the command line
    // of the host itself could alter.
    auto replies = callPlugin("win10", {QStringLiteral("openUrl:") + QString::fromLatin1(url.toHex())});
    EXPECT_EQ(success(replies["openUrl"]), Value());
    QByteArray got;
    // The handler is a process of its own and may still be starting when the reply is in. The
    // receiver creates its file before it writes to it, so an empty file means "not yet" and the
    // wait goes on.
    EXPECT_TRUE(waitUntil(
        [&] {
            QFile file(received());
            if (file.open(QIODevice::ReadOnly)) got = file.readAll();
            return !got.isEmpty();
        },
        std::chrono::seconds(60), std::chrono::milliseconds(100)))
        << "the https handler never ran";
    // The receiver drops only its own name, so the quotes around %1 in the registered command are
    // still there.
    EXPECT_EQ(QString::fromUtf8(got), QStringLiteral("\"") + QString::fromUtf8(url) + QStringLiteral("\""))
        << "registered as \"receiver\" \"%1\"";
}

// The country of the user's locale as the prefix records it ("en-US" gives "US").
std::string localeCountry(const QString& reply) {
    // Takes the last part of the name, so "zh-Hant-TW" would give "TW". A locale that does not end
    // in two capital letters throws.
    const auto match = QRegularExpression(QStringLiteral("LocaleName\\s+REG_SZ\\s+\\S+-([A-Z]{2})\\b")).match(reply);
    if (!match.hasMatch()) throw std::runtime_error("no LocaleName in: " + reply.toStdString());
    return match.captured(1).toStdString();
}

// The geo setting answers first; without a usable one the user's locale does.
// One table in this suite's prefix (every suite boots a prefix of its own,
// which costs more than the rows).
TEST_F(WineTest, RegionFromTheGeoSettingElseFromTheLocale) {
    // Read from the prefix rather than fixed here, as setup does not set a locale. The imports
    // below touch only Nation, so the value holds for all rows.
    const std::string fromLocale = localeCountry(wine({QStringLiteral("reg"), QStringLiteral("query"),
                                                       QStringLiteral("HKCU\\Control Panel\\International"),
                                                       QStringLiteral("/v"), QStringLiteral("LocaleName")}));
    struct Row {
        const char* nation;
        std::string region;
    };
    // Each row replaces the Nation of the row before, and callPlugin starts a new host that reads
    // it afresh. Both -1 and 999999 have to end at the locale.
    for (const Row& row : {Row{"94", "DE"}, Row{"-1", fromLocale}, Row{"999999", fromLocale}}) {
        SCOPED_TRACE(row.nation);
        importRegistry(QStringLiteral("REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\International\\Geo]\n"
                                      "\"Nation\"=\"%1\"\n")
                           .arg(QLatin1String(row.nation)));
        EXPECT_EQ(success(callPlugin("win10", {QStringLiteral("getSystemRegion")})["getSystemRegion"]), Value(row.region));
    }
}
}  // namespace
