#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "base/clock.h"
#include "base/logger_helper.h"
#include "support/test_env.h"

namespace {
TEST(LoggerHelper, FileNameHasNoLeadingZeros) {
    EXPECT_EQ(LoggerHelper::fileNameFor(QDate(2025, 1, 1)), QStringLiteral("2025-1-1.log"));
    EXPECT_EQ(LoggerHelper::fileNameFor(QDate(2024, 12, 6)), QStringLiteral("2024-12-6.log"));
}

TEST(LoggerHelper, CallsBeforeInitAreIgnored) {
    LoggerHelper fresh;
    int seen = 0;
    fresh.setEventSink([&](const LogEvent&) { ++seen; });
    fresh.i(QStringLiteral("ignored"));
    fresh.e(QStringLiteral("ignored"), QStringLiteral("error"));
    EXPECT_EQ(seen, 0);
    EXPECT_FALSE(fresh.initialised());
}

TEST(LoggerHelper, InitCreatesFolderAndEmptyDayFile) {
    ScopedManualClock clock(QDateTime(QDate(2025, 1, 1), QTime(10, 0)));
    QTemporaryDir dir;
    const QString logDir = dir.filePath(QStringLiteral("nested/logs"));
    LoggerHelper log;
    log.init(logDir);
    const QString file = logDir + QStringLiteral("/2025-1-1.log");
    ASSERT_TRUE(QFileInfo::exists(file));
    std::vector<LogEvent> events;
    log.setEventSink([&](const LogEvent& e) { events.push_back(e); });
    log.i(QStringLiteral("app started, cost: 5ms"));
    log.e(QStringLiteral("failed"), QStringLiteral("why"));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].level, LogLevel::error);
    EXPECT_EQ(events[1].error, QStringLiteral("why"));
    EXPECT_EQ(TestEnv::readFile(file), QByteArray());  // the filter admits nothing
}

TEST(LoggerHelper, SameDayRestartKeepsTheFile) {
    ScopedManualClock clock(QDateTime(QDate(2025, 6, 30), QTime(8, 0)));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("2025-6-30.log"));
    TestEnv::writeFile(file, "earlier run\n");
    LoggerHelper log;
    log.init(dir.path());
    EXPECT_EQ(TestEnv::readFile(file), "earlier run\n");
}

TEST(LoggerHelper, UncreatableFolderFails) {
    QTemporaryDir dir;
    TestEnv::writeFile(dir.filePath(QStringLiteral("file")), "x");
    LoggerHelper log;
    EXPECT_THROW(log.init(dir.filePath(QStringLiteral("file/logs"))), std::runtime_error);
}
}  // namespace

// ---- diagnostics ----

namespace {
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        _saved = ::dup(2);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        ::dup2(_saved, 2);
        ::close(_saved);
    }

private:
    int _saved;
};

QStringList fileLines(const QString& path) {
    QStringList lines = QString::fromUtf8(TestEnv::readFile(path)).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}
}  // namespace

TEST(LoggerDiagnostics, EveryLevelReachesTheFileInThePrintersFormat) {
    ScopedManualClock clock(QDateTime(QDate(2025, 3, 10), QTime(9, 5, 7, 42)));
    QTemporaryDir dir;
    LoggerHelper log;
    log.setDiagnostics(true);
    log.init(dir.path());
    log.d(QStringLiteral("debug line"));
    log.i(QStringLiteral("info line"));
    log.w(QStringLiteral("warning line"));
    log.e(QStringLiteral("error line"), QStringLiteral("why\n#0 frame"));
    const QStringList lines = fileLines(dir.filePath(QStringLiteral("2025-3-10.log")));
    ASSERT_EQ(lines.size(), 5) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("2025-03-10T09:05:07.042 [D] debug line"));
    EXPECT_EQ(lines[1], QStringLiteral("2025-03-10T09:05:07.042 [I] info line"));
    EXPECT_EQ(lines[2], QStringLiteral("2025-03-10T09:05:07.042 [W] warning line"));
    EXPECT_EQ(lines[3], QStringLiteral("2025-03-10T09:05:07.042 [E] error line | why"));
    // A stack's later lines stay with their record.
    EXPECT_EQ(lines[4], QStringLiteral("    #0 frame"));
}

// What start-up says before the log folder is known is written once the
// logger starts, if diagnostics are on by then (config.ini is read between
// the two); otherwise it is dropped.
TEST(LoggerDiagnostics, EventsBeforeInitAreWrittenOnlyWhenDiagnosticsAreOnAtInit) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        ScopedManualClock clock(QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
        QTemporaryDir dir;
        LoggerHelper log;
        log.i(QStringLiteral("starting"));
        clock.advance(std::chrono::milliseconds(250));
        log.d(QStringLiteral("plugin answered"));
        log.setDiagnostics(on);
        clock.advance(std::chrono::seconds(1));
        log.init(dir.path());
        log.w(QStringLiteral("after init"));
        const QStringList lines = fileLines(dir.filePath(QStringLiteral("2025-3-10.log")));
        if (!on) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
            continue;
        }
        ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
        // Each keeps the time it was made at.
        EXPECT_EQ(lines[0], QStringLiteral("2025-03-10T09:00:00.000 [I] starting"));
        EXPECT_EQ(lines[1], QStringLiteral("2025-03-10T09:00:00.250 [D] plugin answered"));
        EXPECT_EQ(lines[2], QStringLiteral("2025-03-10T09:00:01.250 [W] after init"));
    }
}

TEST(LoggerDiagnostics, HeldEventsAreBoundedAndTheGapIsSaid) {
    ScopedManualClock clock(QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
    QTemporaryDir dir;
    LoggerHelper log;
    log.setDiagnostics(true);
    for (std::size_t i = 0; i < LoggerHelper::kMaxEarlyEvents + 50; ++i) log.d(QStringLiteral("early %1").arg(i));
    log.init(dir.path());
    const QStringList lines = fileLines(dir.filePath(QStringLiteral("2025-3-10.log")));
    ASSERT_EQ(lines.size(), qsizetype(LoggerHelper::kMaxEarlyEvents + 1));
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("early 0")));
    EXPECT_TRUE(lines.last().contains(QStringLiteral("not kept"))) << lines.last().toStdString();
}

TEST(LoggerDiagnostics, SecondInitKeepsWritingToTheSameDaysFile) {
    ScopedManualClock clock(QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
    QTemporaryDir dir;
    LoggerHelper log;
    log.setDiagnostics(true);
    log.init(dir.path());  // --verbose: before config.ini
    log.i(QStringLiteral("one"));
    log.init(dir.path());  // start-up's own, once Config is ready
    log.i(QStringLiteral("two"));
    const QStringList lines = fileLines(dir.filePath(QStringLiteral("2025-3-10.log")));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("two")));
}

// ---- secrets ----

struct RedactCase {
    const char* name;
    const char* text;
    std::vector<const char*> gone;  // secrets
    std::vector<const char*> kept;  // what a supporter still reads
};

class LoggerRedact : public testing::TestWithParam<RedactCase> {};

TEST_P(LoggerRedact, MasksSecretsAndKeepsTheRest) {
    const QString out = LoggerHelper::redact(QString::fromUtf8(GetParam().text));
    for (const char* secret : GetParam().gone) EXPECT_FALSE(out.contains(QString::fromUtf8(secret))) << out.toStdString();
    for (const char* text : GetParam().kept) EXPECT_TRUE(out.contains(QString::fromUtf8(text))) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoggerRedact,
    testing::Values(
        RedactCase{"AuthorizationHeader", "Authorization: Bearer lm1,1001,9f8e7d6c5b4a", {"lm1,1001,9f8e7d6c5b4a"},
                   {"Authorization: ***"}},
        RedactCase{"AuthorizationInJson",
                   R"({"url":"https://gw.api.test/x","headers":{"authorization":"Bearer lm1,1001,9f8e7d6c5b4a","accept":"*/*"}})",
                   {"lm1,1001,9f8e7d6c5b4a"},
                   {"https://gw.api.test/x", R"("accept":"*/*")"}},
        RedactCase{"BearerInProse", "refused bearer lm1,1001,9f8e7d6c5b4a by the server", {"9f8e7d6c5b4a"},
                   {"by the server"}},
        RedactCase{"CookieHeader", "Cookie: sid=abcdef123456; theme=dark", {"abcdef123456", "theme=dark"}, {"Cookie"}},
        RedactCase{"SetCookieHeader", "set-cookie: sid=abcdef123456; HttpOnly", {"abcdef123456"}, {}},
        RedactCase{"ProxyAuthorization", "Proxy-Authorization: Basic dXNlcjpwYXNzd29yZA==", {"dXNlcjpwYXNzd29yZA=="},
                   {}},
        RedactCase{"SignatureHeader", "X-Encrypt: 1700000000.lumora459.0123456789abcdef", {"0123456789abcdef"}, {}},
        RedactCase{"TokenMember", R"({"api_token":"lm1,1001,9f8e7d6c5b4a","nickname":"Ann"})",
                   {"9f8e7d6c5b4a"}, {R"("nickname":"Ann")"}},
        RedactCase{"StorageTokenMember", R"({"key":"passport_api_token","value":"x"} passport_api_token="\"lm1,7,abcdef\"")",
                   {"lm1,7,abcdef"}, {}},
        RedactCase{"KeyMember", R"("secretKey": "0123456789abcdef")", {"0123456789abcdef"}, {"secretKey"}},
        RedactCase{"SignInStateInAnAddress",
                   "onWebViewLoadStart: https://app.lumora.test/app/recents?state=st-4f3e2d1c&action=login",
                   {"st-4f3e2d1c", "login"}, {"https://app.lumora.test/app/recents?state=***&action=***"}},
        RedactCase{"TokenInAFragment", "https://app.lumora.test/cb#access_token=tok-998877&expires=3600",
                   {"tok-998877"}, {"expires=3600"}},
        RedactCase{"ClientKeyInAQuery", "GET https://dl.test/api/client/info?mt=1&cl=en&h=0123456789abcdef0123456789abcdef",
                   {"0123456789abcdef0123456789abcdef"}, {"/api/client/info?mt=***&cl=***&h=***"}},
        // Every value of a request's query: any of them may be a key or a session.
        RedactCase{"QueryValuesOfAnyName",
                   "GET https://gw.api.test/v1/maps?apikey=ak-1a2b3c&access_key=AKID9z8y&jwt=eyJhbGciOi.eyJzdWIi.sig"
                   "&sid=s-7766&session=se-5544&ticket=tk-3322&page=2&flag",
                   {"ak-1a2b3c", "AKID9z8y", "eyJhbGciOi", "s-7766", "se-5544", "tk-3322", "flag"},
                   {"GET https://gw.api.test/v1/maps?apikey=***&access_key=***&jwt=***&sid=***&session=***&ticket=***"
                    "&page=***&***"}},
        RedactCase{"QueryOfAPathAndInJson",
                   R"(intercept {"url":"/api/v2/doc?ticket=tk-3322&x=1#top","method":"GET"} and /a?b=c end)",
                   {"tk-3322", "x=1", "b=c"}, {R"("url":"/api/v2/doc?ticket=***&x=***#top","method":"GET")", "/a?b=*** end"}},
        RedactCase{"NamedSecretsOutsideAQuery", R"(form body apikey=ak-1a2b3c&ticket=tk-3322 sent {"access_key":"AKID9z8y"})",
                   {"ak-1a2b3c", "tk-3322", "AKID9z8y"},
                   {"form body", "sent"}},
        RedactCase{"ParserErrorQuotingAnAnswer",
                   "Uncaught asynchronous error | [json.exception.parse_error.101] parse error at line 1, column 60: "
                   "syntax error while parsing value - invalid string: missing closing quote; last read: "
                   "'\"lm1,1001,9f8e7d6c5b4a'",
                   {"9f8e7d6c5b4a"}, {"missing closing quote; last read: '***'"}},
        // Ordinary lines stay as they are.
        RedactCase{"HomePageAddress", "onWebViewLoadStop: https://app.lumora.test/app/recents?apptype=saas-win&lang=en",
                   {"saas-win"}, {"onWebViewLoadStop: https://app.lumora.test/app/recents?apptype=***&lang=***"}},
        RedactCase{"QuestionsInProse", "Leave page? yes; which one?", {}, {"Leave page? yes; which one?"}},
        RedactCase{"WordsThatAreNoSecrets", "the authorization header was missing; exit code: 2; state: online",
                   {}, {"the authorization header was missing; exit code: 2; state: online"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoggerSecrets, GivenValuesNeverReachTheFileInAnyForm) {
    ScopedManualClock clock(QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
    QTemporaryDir dir;
    LoggerHelper log;
    log.setDiagnostics(true);
    log.init(dir.path());
    // As the page's storage holds it: a JSON text, quotes and all.
    log.addSecret(QStringLiteral("\"lm1,1001,9f8e7d6c5b4a\""));
    log.addSecret(QStringLiteral("{\"user_id\":1001,\"email\":\"ann@example.test\"}"));
    log.addSecret(QStringLiteral("0"));  // too short to mask: lines would lose every zero
    log.i(QStringLiteral("token lm1,1001,9f8e7d6c5b4a in prose, 10 items"));
    log.e(QStringLiteral("echo"), QStringLiteral("{\"v\":\"{\\\"user_id\\\":1001,\\\"email\\\":\\\"ann@example.test\\\"}\"}"));
    log.w(QStringLiteral("encoded lm1%2C1001%2C9f8e7d6c5b4a"));
    const QByteArray text = TestEnv::readFile(dir.filePath(QStringLiteral("2025-3-10.log")));
    EXPECT_FALSE(text.contains("9f8e7d6c5b4a")) << text.toStdString();
    EXPECT_FALSE(text.contains("ann@example.test")) << text.toStdString();
    EXPECT_TRUE(text.contains("10 items")) << text.toStdString();
}

// A page's console text with a carriage return and terminal escapes: one
// line of the log, its controls written as escapes, whatever reads the file.
TEST(LoggerLines, ControlCharactersCannotForgeLines) {
    ScopedManualClock clock(QDateTime(QDate(2025, 3, 10), QTime(9, 5, 7, 42)));
    QTemporaryDir dir;
    LoggerHelper log;
    log.setDiagnostics(true);
    log.init(dir.path());
    log.w(QStringLiteral("console: saved\r\x1b[2K2025-03-10T09:05:07.042 [E] forged\x1b[0m\u2028[I] more\u202egnp.exe\tend"));
    log.e(QStringLiteral("failed"), QStringLiteral("why\r\n#0 frame\rover\n\x07"));
    const QByteArray text = TestEnv::readFile(dir.filePath(QStringLiteral("2025-3-10.log")));
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20) EXPECT_TRUE(c == '\n' || c == '\t') << int(c);
    EXPECT_FALSE(text.contains("\xe2\x80\xa8")) << text.toStdString();  // U+2028
    EXPECT_FALSE(text.contains("\xe2\x80\xae")) << text.toStdString();  // U+202E
    const QStringList lines = fileLines(dir.filePath(QStringLiteral("2025-3-10.log")));
    ASSERT_EQ(lines.size(), 4) << text.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("2025-03-10T09:05:07.042 [W] console: saved\\r\\u001b[2K2025-03-10T09:05:07.042 "
                                       "[E] forged\\u001b[0m\\u2028[I] more\\u202egnp.exe\tend"));
    // A record's own later lines stay indented; a CR LF ending is one end of line.
    EXPECT_EQ(lines[1], QStringLiteral("2025-03-10T09:05:07.042 [E] failed | why"));
    EXPECT_EQ(lines[2], QStringLiteral("    #0 frame\\rover"));
    EXPECT_EQ(lines[3], QStringLiteral("    \\u0007"));
}

// ---- retention ----

TEST(LoggerRetention, DaysPastAWeekGoAtInitAndEverythingElseStays) {
    ScopedManualClock clock(QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
    QTemporaryDir dir;
    struct File {
        const char* name;
        bool stays;
    };
    const File files[] = {
        {"2025-3-10.log", true},   // today
        {"2025-3-4.log", true},    // six days old
        {"2025-3-3.log", false},   // seven
        {"2024-12-31.log", false},
        {"2025-03-01.log", false},  // leading zeros: still a day's file
        {"2025-3-11.log", true},   // a clock that went back: not judged
        {"2025-2-30.log", true},   // no such day: not ours
        {"2025-3-1.log.bak", true},
        {"notes.txt", true},
    };
    for (const File& file : files) TestEnv::writeFile(dir.filePath(QString::fromLatin1(file.name)), "x\n");
    QDir(dir.path()).mkdir(QStringLiteral("2025-1-1.log"));  // a folder is left alone
    LoggerHelper log;
    log.init(dir.path());
    for (const File& file : files)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QString::fromLatin1(file.name))), file.stays) << file.name;
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("2025-1-1.log"))).isDir());
    // Today's file keeps what an earlier start wrote.
    EXPECT_EQ(TestEnv::readFile(dir.filePath(QStringLiteral("2025-3-10.log"))), "x\n");
}

TEST(LoggerRetention, AWeekLaterTheFirstDayGoes) {
    QTemporaryDir dir;
    ScopedManualClock clock(QDateTime(QDate(2025, 12, 28), QTime(23, 59)));
    LoggerHelper first;
    first.init(dir.path());
    const QString firstDay = dir.filePath(QStringLiteral("2025-12-28.log"));
    ASSERT_TRUE(QFileInfo::exists(firstDay));
    for (int days = 1; days <= 7; ++days) {
        clock.setNow(QDateTime(QDate(2025, 12, 28).addDays(days), QTime(0, 1)));
        LoggerHelper next;
        next.init(dir.path());
        EXPECT_EQ(QFileInfo::exists(firstDay), days < LoggerHelper::kKeepDays) << days << " days later";
    }
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("2026-1-4.log"))));
}

// ---- size ----

TEST(LoggerSize, OutputStopsAtTheLimitWithOneLineSayingSo) {
    ScopedManualClock clock(QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("day.log"));
    constexpr qint64 limit = 1000;
    {
        LogOutput output(path, limit);
        for (int i = 0; i < 100 && !output.full(); ++i) output.output({QString(40, QChar(u'a' + i % 26))});
        ASSERT_TRUE(output.full());
        output.output({QStringLiteral("after the limit")});
    }
    QByteArray text = TestEnv::readFile(path);
    EXPECT_LE(text.size(), limit);
    EXPECT_GT(text.size(), limit - 200);
    QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.takeLast(), QByteArray());  // whole lines only
    EXPECT_TRUE(lines.last().contains("reached its limit")) << lines.last().toStdString();
    EXPECT_EQ(text.count("reached its limit"), 1);
    EXPECT_FALSE(text.contains("after the limit"));

    // A later start on the same day finds the file full and adds nothing.
    LogOutput again(path, limit);
    again.output({QStringLiteral("next run")});
    EXPECT_EQ(TestEnv::readFile(path), text);
}

TEST(LoggerSize, TheDaysFileHoldsAtMostTenMegabytes) {
    ScopedManualClock clock(QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
    QTemporaryDir dir;
    LoggerHelper log;
    log.setDiagnostics(true);
    log.init(dir.path());
    {
        // The console gets every line too: not the test's output.
        QuietStderr quiet;
        const QString line(4096, u'x');
        for (int i = 0; i < 11 * 256; ++i) log.d(line);
        log.i(QStringLiteral("the last word"));
    }
    const QString path = dir.filePath(QStringLiteral("2025-3-10.log"));
    const qint64 size = QFileInfo(path).size();
    EXPECT_LE(size, 10 * 1024 * 1024);
    EXPECT_GT(size, 10 * 1024 * 1024 - 8192);
    const QByteArray text = TestEnv::readFile(path);
    EXPECT_TRUE(text.trimmed().endsWith("on another day.")) << text.right(200).toStdString();
    EXPECT_FALSE(text.contains("the last word"));
}
