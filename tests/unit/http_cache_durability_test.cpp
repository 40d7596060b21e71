// A writer killed with SIGKILL in the middle of its puts loses no committed
// record and leaves one record per key.
#include <QCoro/QCoroTask>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

#include "base/async.h"
#include "offline_cache/http_cache_helper.h"
#include "support/sqlite_file.h"
#include "unit/http_cache_writer.h"

namespace {
// Runs the writer from write number `first` until it has reported `count`
// commits, kills it, and answers every number it reported.
std::vector<qint64> writeAndKill(const QString& dir, qint64 first, int count) {
    QProcess writer;
    writer.start(QStringLiteral(HTTP_CACHE_WRITER), {dir, QString::number(first)});
    EXPECT_TRUE(writer.waitForStarted());
    QByteArray output;
    // Counting newlines means a half-read last line is not yet taken for a commit. The state check
    // ends the loop if the writer exits by itself, which the exit status check below then turns
    // into a failure.
    while (output.count('\n') < count && writer.state() == QProcess::Running) {
        writer.waitForReadyRead(10000);
        output += writer.readAllStandardOutput();
    }
    writer.kill();  // SIGKILL
    writer.waitForFinished();
    EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
    // Numbers printed between the last read and the kill are still in the pipe. They are commits
    // too, and dropping them would put the in-flight number too low.
    output += writer.readAllStandardOutput();
    std::vector<qint64> reported;
    for (const QByteArray& line : output.split('\n'))
        if (!line.isEmpty()) reported.push_back(line.toLongLong());
    return reported;
}

TEST(HttpCacheDurability, KilledWriterKeepsEveryCommittedRecord) {
    QTemporaryDir dir;
    const QString path = HttpCacheHelper::databasePath(dir.path());
    std::map<int, qint64> lastCommitted;  // key -> newest reported write number
    qint64 next = 0;
    for (int round = 0; round < 3; ++round) {
        // The rounds wait for 150, 187 and 224 commits, all on the same database, so each later
        // writer starts from a file that has already survived a kill.
        const auto reported = writeAndKill(dir.path(), next, 150 + 37 * round);
        ASSERT_FALSE(reported.empty());
        for (qint64 n : reported) lastCommitted[int(n % kWriterKeys)] = n;
        const qint64 inFlight = reported.back() + 1;  // may have committed before the kill
        // The in-flight number is skipped, never reused: if the last report is 180, then 181 is in
        // flight and the next writer starts at 182. A stored 181 can therefore come only from the
        // killed writer.
        next = inFlight + 1;

        // These checks run before the store opens the file, because init may set a damaged
        // database aside and start an empty one, which would pass them.
        SqliteFile file(path);
        EXPECT_EQ(file.column("PRAGMA integrity_check"), QStringList{"ok"});
        EXPECT_TRUE(file.column("SELECT count(*) FROM \"HttpCacheModel\" "
                                      "GROUP BY \"url\", \"method\", \"userId\" HAVING count(*) > 1")
                        .isEmpty())
            << "one record per key";

        HttpCacheHelper::close();
        Async::waitFor(HttpCacheHelper::init(dir.path()));
        for (int key = 0; key < kWriterKeys; ++key) {
            const auto stored = HttpCacheHelper::get(HttpCacheModel("GET", writerUrl(key), writerUser(key)));
            const auto committed = lastCommitted.find(key);
            if (committed == lastCommitted.end()) {
                if (stored) EXPECT_EQ(writerNumber(stored->body), inFlight) << "key " << key;
                continue;
            }
            ASSERT_TRUE(stored.has_value()) << "key " << key << " lost write " << committed->second;
            const qint64 n = writerNumber(stored->body);
            EXPECT_TRUE(n == committed->second || n == inFlight)
                << "key " << key << ": stored " << n << ", committed " << committed->second;
            // A put that landed without being reported becomes the baseline, so later rounds must
            // not lose it either.
            if (n == inFlight) lastCommitted[key] = inFlight;
        }
        HttpCacheHelper::close();
    }
}
}  // namespace
