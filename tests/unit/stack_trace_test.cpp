// Stack traces: the frames are named with their source locations, the same
// way whether the caller waits or goes on, and naming them leaves none of the
// parsed debug information in this process.
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "global/async.h"
#include "platform/stack_trace.h"

namespace {
[[gnu::noinline]] StackTrace::Frames framesOfANamedFunction() {
    StackTrace::Frames frames = StackTrace::capture();
    asm volatile("");  // keeps the call from becoming a jump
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
    const QStringList lines = StackTrace::symbolize(framesOfANamedFunction()).split(u'\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("#0 ")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("framesOfANamedFunction"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("/stack_trace_test.cpp:"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("#1 "))) << lines[1].toStdString();
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("StackTrace::capture")));
}

TEST(StackTrace, NamingLaterGivesTheSameText) {
    const StackTrace::Frames frames = framesOfANamedFunction();
    const QString now = StackTrace::symbolize(frames);
    const QString later = Async::waitFor(StackTrace::symbolizeLater(frames));
    EXPECT_EQ(later, now);
}

TEST(StackTrace, ParsedDebugInformationDoesNotStayInThisProcess) {
    const int before = mappingsOfThisProgram();
    ASSERT_GT(before, 0);
    const QString trace = StackTrace::symbolize(framesOfANamedFunction());
    ASSERT_TRUE(trace.contains(QStringLiteral("/stack_trace_test.cpp:"))) << "the debug information was read";
    Async::waitFor(StackTrace::symbolizeLater(framesOfANamedFunction()));
    EXPECT_EQ(mappingsOfThisProgram(), before);
}
}  // namespace
