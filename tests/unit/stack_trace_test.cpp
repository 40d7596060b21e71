// Stack traces: the frames are named with their source locations, the same
// way whether the caller waits or goes on, naming them leaves none of the
// parsed debug information in this process, and frames that no child names
// keep their addresses.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "base/async.h"
#include "os/stack_trace.h"
#include "support/event_loop.h"

namespace {
[[gnu::noipa]] StackTrace::Frames framesOfANamedFunction() {
    StackTrace::Frames frames = StackTrace::capture();
    asm volatile("");  // keeps the call from becoming a jump
    return frames;
}

[[gnu::noipa]] StackTrace::Frames framesOfAnotherFunction() {
    StackTrace::Frames frames = StackTrace::capture();
    asm volatile("");
    return frames;
}

// Mappings of this test program's own file: reading its debug sections maps
// them, and a parser that keeps them keeps the mappings.
int mappingsOfThisProgram() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return -1;
    const QByteArray self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toUtf8();
    int count = 0;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.endsWith(self)) ++count;
    return count;
}

TEST(StackTrace, FirstLineIsTheCallerWithItsSourceLocation) {
    const QStringList lines = StackTrace::symbolize(framesOfANamedFunction()).value_or(QString()).split(u'\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("#0 ")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("framesOfANamedFunction"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("/stack_trace_test.cpp:"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("#1 "))) << lines[1].toStdString();
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("StackTrace::capture")));
}

TEST(StackTrace, NamingLaterGivesTheSameText) {
    const StackTrace::Frames frames = framesOfANamedFunction();
    const std::optional<QString> now = StackTrace::symbolize(frames);
    ASSERT_TRUE(now);
    const QString later = Async::waitFor(StackTrace::symbolizeLater(frames));
    EXPECT_EQ(later, *now);
}

TEST(StackTrace, ParsedDebugInformationDoesNotStayInThisProcess) {
    const int before = mappingsOfThisProgram();
    ASSERT_GT(before, 0);
    const QString trace = StackTrace::symbolize(framesOfANamedFunction()).value_or(QString());
    ASSERT_TRUE(trace.contains(QStringLiteral("/stack_trace_test.cpp:"))) << "the debug information was read";
    Async::waitFor(StackTrace::symbolizeLater(framesOfANamedFunction()));
    EXPECT_EQ(mappingsOfThisProgram(), before);
}
TEST(StackTrace, UnnamedLinesGiveAddressAndAnOffsetThatNamesTheFrameElsewhere) {
    const StackTrace::Frames frames = framesOfANamedFunction();
    const QStringList lines = StackTrace::unnamed(frames).split(u'\n');
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(frames.size()));
    const QRegularExpression form(QStringLiteral("^#(\\d+) 0x([0-9a-f]+) in \\?\\? \\(([^ ()]+)\\+0x([0-9a-f]+)\\)$"));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const auto match = form.match(lines[n]);
        ASSERT_TRUE(match.hasMatch()) << lines[n].toStdString();
        EXPECT_EQ(match.captured(1).toLongLong(), n);
        EXPECT_EQ(match.captured(2).toULongLong(nullptr, 16), reinterpret_cast<quintptr>(frames[n]));
    }
    const auto first = form.match(lines[0]);
    EXPECT_EQ(StackTrace::ownModule(), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_EQ(first.captured(3), StackTrace::ownModule());

    // The module and offset are what a developer names the frame with later.
    QProcess addr2line;
    addr2line.start(QStringLiteral("addr2line"), {QStringLiteral("-f"), QStringLiteral("-C"), QStringLiteral("-e"),
                                                  QCoreApplication::applicationFilePath(),
                                                  QStringLiteral("0x") + first.captured(4)});
    ASSERT_TRUE(addr2line.waitForFinished(60000));
    const QString named = QString::fromUtf8(addr2line.readAllStandardOutput());
    EXPECT_TRUE(named.contains(QStringLiteral("framesOfANamedFunction"))) << named.toStdString();
    EXPECT_TRUE(named.contains(QStringLiteral("stack_trace_test.cpp:"))) << named.toStdString();
}

TEST(StackTrace, StacksNamedTogetherEachGetTheirOwnText) {
    const std::vector<std::pair<StackTrace::Frames, QString>> cases = {
        {framesOfANamedFunction(), QStringLiteral("framesOfANamedFunction")},
        {framesOfAnotherFunction(), QStringLiteral("framesOfAnotherFunction")},
        {framesOfANamedFunction(), QStringLiteral("framesOfANamedFunction")},
    };
    std::vector<std::optional<QString>> texts(cases.size());
    for (std::size_t n = 0; n < cases.size(); ++n)
        Async::spawn([](StackTrace::Frames frames, std::optional<QString>& text) -> QCoro::Task<> {
            text = co_await StackTrace::symbolizeLater(std::move(frames));
        }(cases[n].first, texts[n]));
    ASSERT_TRUE(waitUntil([&] { return std::ranges::all_of(texts, [](const auto& t) { return t.has_value(); }); },
                          std::chrono::minutes(3)));
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const QString first = texts[n]->section(u'\n', 0, 0);
        EXPECT_TRUE(first.startsWith(QStringLiteral("#0 ")) && first.contains(cases[n].second + u'('))
            << first.toStdString();
        EXPECT_TRUE(first.contains(QStringLiteral("/stack_trace_test.cpp:"))) << first.toStdString();
    }
}

// The child fails, or answers for fewer stacks than it was given.
TEST(StackTrace, FramesNoChildNamesStayUnnamed) {
    for (const bool answers : {false, true}) {
        StackTrace::ScopedNamer namer([answers](std::vector<StackTrace::Frames> stacks)
                                          -> QCoro::Task<std::optional<std::vector<QString>>> {
            if (!answers) co_return std::nullopt;
            co_return std::vector<QString>(stacks.size() - 1, QStringLiteral("#0 f() at /x.cpp:1"));
        });
        const StackTrace::Frames frames = framesOfANamedFunction();
        EXPECT_EQ(Async::waitFor(StackTrace::symbolizeLater(frames)), StackTrace::unnamed(frames)) << answers;
    }
}
}  // namespace
