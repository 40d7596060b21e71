// What the error hooks report, and when: a UI error is logged at once and
// its remote record leaves once the stack is named, while the event loop goes
// on; identical UI errors report once per window; the ending process's
// record is on disk before anything is named; a stack that nobody named
// still carries the raw frames of the program's own image.
#include <QDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "base/async.h"
#include "base/clock.h"
#include "telemetry/aliyun_sls_helper.h"
#include "os/stack_trace.h"
#include "program/startup.h"
#include "support/event_loop.h"
#include "support/https_config_fixture.h"
#include "support/log_capture.h"

namespace {
using json = nlohmann::json;
using Stacks = std::vector<StackTrace::Frames>;
using Named = std::optional<std::vector<QString>>;

QString ownLine(int n, const QString& function, const QString& file) {
    return QStringLiteral("#%1 %2 at %3%4:7").arg(n).arg(function, AliyunSLSHelper::sourcePrefix(), file);
}

QString rawOwnLine(int n) {
    return QStringLiteral("#%1 0x55d0c2a1b2c3 in ?? (%2+0x1b2c3)").arg(n).arg(StackTrace::ownModule());
}

struct SelectionCase {
    const char* name;
    QStringList stack;
    QStringList kept;
};

class StackSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(StackSelection, KeepsNamedOwnLinesElseRawOwnFrames) {
    EXPECT_EQ(AliyunSLSHelper::selectStackLines(GetParam().stack.join(u'\n')), GetParam().kept.join(u'\n'));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StackSelection,
    testing::Values(
        SelectionCase{"NamedOwnLinesOnly",
                      {ownLine(0, "a()", "home/controller.cpp"), rawOwnLine(1),
                       "#2 QWidget::event(QEvent*) at /usr/include/qwidget.h:3",
                       "#3 0x7f01 in ?? (libQt6Widgets.so.6+0x1f01)", ownLine(4, "main", "main.cpp")},
                      {ownLine(0, "a()", "home/controller.cpp"), ownLine(4, "main", "main.cpp")}},
        SelectionCase{"UnnamedStackKeepsRawOwnFrames",
                      {rawOwnLine(0), "#1 0x7f01 in ?? (libQt6Widgets.so.6+0x1f01)", rawOwnLine(2)},
                      {rawOwnLine(0), rawOwnLine(2)}},
        SelectionCase{"LogModuleLinesNeverKept",
                      {ownLine(0, "AliyunSLSHelper::_send()", "telemetry/aliyun_sls_helper.cpp"), rawOwnLine(1)},
                      {rawOwnLine(1)}},
        SelectionCase{"NoOwnFrameGivesNothing",
                      {"#0 0x7f01 in ?? (libQt6Core.so.6+0x1f01)", "#1 QObject::event() at /usr/include/qobject.h:9",
                       "not a frame (" + StackTrace::ownModule() + "+0x10)"},
                      {}}),
    [](const auto& info) { return std::string(info.param.name); });

class ErrorRecords : public HttpsConfigFixture {
protected:
    void SetUp() override {
        HttpsConfigFixture::SetUp();
        if (IsSkipped()) return;
        startWithLogService();
    }

    std::vector<json> records(std::size_t count) {
        EXPECT_TRUE(server->waitForRequests(count, std::chrono::seconds(30)));
        EXPECT_TRUE(waitUntil([&] { return bodies.all().size() >= count; }));
        runEventLoopFor(std::chrono::milliseconds(100));  // lets the client take the answer and close
        std::vector<json> result;
        for (const std::string& body : bodies.all()) result.push_back(json::parse(body)["__logs__"][0]);
        return result;
    }

    static QStringList keptRecords() {
        return QDir(AliyunSLSHelper::keptFolder()).entryList({QStringLiteral("*.json")}, QDir::Files);
    }
    static QString keptStack() {
        const QStringList names = keptRecords();
        if (names.size() != 1) return QStringLiteral("%1 kept records").arg(names.size());
        const QByteArray text = TestEnv::readFile(QDir(AliyunSLSHelper::keptFolder()).filePath(names.first()));
        return QString::fromStdString(json::parse(text.toStdString())["__logs__"][0]["stack_trace"].get<std::string>());
    }
};

[[gnu::noipa]] void uiErrorAt(const char* text) {
    Startup::onUiError(std::make_exception_ptr(std::runtime_error(text)));
    asm volatile("");
}

TEST_F(ErrorRecords, UiErrorIsLoggedAtOnceAndSentWhenItsStackIsNamedWhileTheLoopTurns) {
    ScopedManualClock clock;
    const QDateTime errorTime = clock.now();
    std::size_t asked = 0;
    StackTrace::ScopedNamer namer([&](Stacks stacks) -> QCoro::Task<Named> {
        ++asked;
        co_await Clock::instance().sleep(std::chrono::seconds(1), nullptr);
        co_return std::vector<QString>(stacks.size(), ownLine(0, "PaintedView::paintEvent()", "home/view.cpp"));
    });
    LogCapture log;

    uiErrorAt("paint failed");
    EXPECT_EQ(log.messages(LogLevel::error), std::vector<QString>{QStringLiteral("UI error")});
    EXPECT_EQ(asked, 1u) << "the stack is being named";

    // The window's events go on while the stack is being named.
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    ASSERT_TRUE(waitUntil([&] { return timerRan; }));
    EXPECT_TRUE(server->requests().empty()) << "the record waits for its stack";

    clock.advance(std::chrono::seconds(1));
    const json record = records(1).at(0);
    EXPECT_EQ(record["message"], "paint failed");
    EXPECT_EQ(record["tag"], Startup::kUiErrorTag);
    EXPECT_EQ(record["stack_trace"], ("\n" + ownLine(0, "PaintedView::paintEvent()", "home/view.cpp")).toStdString());
    EXPECT_EQ(record["time"], AliyunSLSHelper::formatTime(errorTime).toStdString()) << "the time of the error";
}

TEST_F(ErrorRecords, UiErrorWhoseStackNoChildNamesCarriesItsRawFrames) {
    StackTrace::ScopedNamer namer([](Stacks) -> QCoro::Task<Named> { co_return std::nullopt; });
    uiErrorAt("named by nobody");
    const QString trace = QString::fromStdString(records(1).at(0)["stack_trace"].get<std::string>());
    ASSERT_TRUE(trace.startsWith(u'\n'));
    const QStringList lines = trace.mid(1).split(u'\n');
    EXPECT_GE(lines.size(), 3) << trace.toStdString();
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(QStringLiteral(" (") + StackTrace::ownModule() + QStringLiteral("+0x")))
            << line.toStdString();
}

// An error text that quotes what it failed on leaves the process as the log
// writes it: the token a failed parse quoted and a value known to be secret
// are masked in the remote record and in the one kept for the next start.
TEST_F(ErrorRecords, SecretsQuotedByAnErrorAreMaskedInItsRecords) {
    const QString secret = QStringLiteral("lm1,1001,9f8e7d6c5b4a");
    logger.addSecret(QStringLiteral("key-7c1f0e"));
    const std::string text = "[json.exception.parse_error.101] parse error at line 1, column 40: syntax error "
                             "while parsing value - invalid string: missing closing quote; last read: '\"" +
                             secret.toStdString() + "' with key-7c1f0e";
    StackTrace::ScopedNamer namer([](Stacks) -> QCoro::Task<Named> { co_return std::nullopt; });
    uiErrorAt(text.c_str());
    const std::string sent = records(1).at(0)["message"].get<std::string>();
    EXPECT_EQ(sent.find(secret.toStdString()), std::string::npos) << sent;
    EXPECT_EQ(sent.find("key-7c1f0e"), std::string::npos) << sent;
    EXPECT_NE(sent.find("missing closing quote"), std::string::npos) << "the error itself stays: " << sent;

    QDir(AliyunSLSHelper::keptFolder()).removeRecursively();
    StackTrace::ScopedBlockingNamer blocking([](const StackTrace::Frames&) { return std::optional<QString>(); });
    Startup::onMainContextError(QString::fromStdString(text), QString());
    const QStringList kept = keptRecords();
    ASSERT_EQ(kept.size(), 1);
    const QByteArray onDisk = TestEnv::readFile(QDir(AliyunSLSHelper::keptFolder()).filePath(kept.first()));
    EXPECT_FALSE(onDisk.contains(secret.toUtf8())) << onDisk.toStdString();
    EXPECT_FALSE(onDisk.contains("key-7c1f0e")) << onDisk.toStdString();
}

// Each row reports errors through two call sites at the given seconds; the
// count is how many reached the log and the service.
struct RepeatCase {
    const char* name;
    std::vector<std::tuple<int, int, const char*>> errors;  // second, call site, text
    std::size_t reported;
};

[[gnu::noipa]] void uiErrorAtOtherSite(const char* text) {
    Startup::onUiError(std::make_exception_ptr(std::runtime_error(text)));
    asm volatile("");
}

class RepeatedUiErrors : public ErrorRecords, public testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatedUiErrors, IdenticalOnesReportOncePerWindow) {
    ScopedManualClock clock;
    std::size_t named = 0;
    StackTrace::ScopedNamer namer([&](Stacks stacks) -> QCoro::Task<Named> {
        named += stacks.size();
        co_return std::vector<QString>(stacks.size(), ownLine(0, "f()", "home/view.cpp"));
    });
    LogCapture log;
    const QDateTime start = clock.now();
    // A text of this row only: the filter remembers what earlier rows reported.
    const std::string prefix = std::string(GetParam().name) + ": ";
    for (const auto& [second, site, text] : GetParam().errors) {
        clock.setNow(start.addSecs(second));
        const std::string message = prefix + text;
        for (int repeat = 0; repeat < 3; ++repeat)  // a paint handler failing frame after frame
            (site == 0 ? uiErrorAt : uiErrorAtOtherSite)(message.c_str());
    }
    EXPECT_EQ(log.messages(LogLevel::error).size(), GetParam().reported);
    EXPECT_EQ(named, GetParam().reported);
    EXPECT_EQ(records(GetParam().reported).size(), GetParam().reported);
}

const auto kWindowSeconds = static_cast<int>(
    std::chrono::duration_cast<std::chrono::seconds>(Startup::kRepeatedErrorWindow).count());

INSTANTIATE_TEST_SUITE_P(
    Window, RepeatedUiErrors,
    testing::Values(RepeatCase{"SameErrorSameSite", {{0, 0, "boom"}, {1, 0, "boom"}}, 1},
                    RepeatCase{"SameTextOtherSite", {{0, 0, "boom"}, {1, 1, "boom"}}, 2},
                    RepeatCase{"OtherTextSameSite", {{0, 0, "boom"}, {1, 0, "bang"}}, 2},
                    RepeatCase{"SameErrorAfterTheWindow", {{0, 0, "boom"}, {kWindowSeconds, 0, "boom"}}, 2},
                    RepeatCase{"SameErrorJustInsideTheWindow", {{0, 0, "boom"}, {kWindowSeconds - 1, 0, "boom"}}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The ending process's record is written before its stack is named; the
// child's names replace the raw frames, and when the child fails, nothing is
// named inside the failing process.
TEST_F(ErrorRecords, EndingProcessKeepsItsRecordBeforeNamingAndNamesOnlyInTheChild) {
    const QString named = ownLine(0, "Startup::onTerminate()", "startup.cpp");
    for (const bool childNames : {false, true}) {
        SCOPED_TRACE(childNames ? "the child names the stack" : "the child fails");
        QDir(AliyunSLSHelper::keptFolder()).removeRecursively();
        QString onDiskWhileNaming;
        StackTrace::ScopedBlockingNamer namer([&](const StackTrace::Frames&) -> std::optional<QString> {
            onDiskWhileNaming = keptStack();
            if (!childNames) return std::nullopt;
            return named;
        });

        Startup::onMainContextError(QStringLiteral("the main context failed"), QString());

        ASSERT_TRUE(onDiskWhileNaming.startsWith(u'\n')) << onDiskWhileNaming.toStdString();
        const QStringList raw = onDiskWhileNaming.mid(1).split(u'\n');
        EXPECT_GE(raw.size(), 2) << onDiskWhileNaming.toStdString();
        for (const QString& line : raw)
            EXPECT_TRUE(line.contains(QStringLiteral(" (") + StackTrace::ownModule() + QStringLiteral("+0x")))
                << line.toStdString();
        EXPECT_EQ(keptStack(), childNames ? u'\n' + named : onDiskWhileNaming);
    }
}

}  // namespace
