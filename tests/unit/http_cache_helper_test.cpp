// The response cache store on a real SQLite file in a temporary folder.
#include <QCoro/QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "base/async.h"
#include "base/clock.h"
#include "offline_cache/http_cache_helper.h"
#include "support/config_fixture.h"
#include "support/log_capture.h"
#include "support/sqlite_file.h"
#include "support/test_env.h"

namespace {
const QString kUrl = QStringLiteral("https://lumora-api.test/app/lumora/v3/maps?page=1");

qint64 put(HttpCacheModel record) { return Async::waitFor(HttpCacheHelper::put(std::move(record))); }

class HttpCacheStore : public testing::Test {
protected:
    void SetUp() override {
        HttpCacheHelper::close();
        Async::waitFor(HttpCacheHelper::init(dir.path()));
    }
    void TearDown() override { HttpCacheHelper::close(); }
    QString databasePath() const { return HttpCacheHelper::databasePath(dir.path()); }

    QTemporaryDir dir;
};

TEST_F(HttpCacheStore, SameKeyTwiceKeepsOneRecordWithTheFirstIdAndTheSecondBody) {
    const qint64 first = put(HttpCacheModel("GET", kUrl, 7, "{\"v\":1}", "application/json"));
    const qint64 second = put(HttpCacheModel("GET", kUrl, 7, "two", "text/plain"));
    EXPECT_EQ(second, first);
    const auto stored = HttpCacheHelper::get(HttpCacheModel("GET", kUrl, 7));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->id, first);
    EXPECT_EQ(stored->body, QStringLiteral("two"));
    EXPECT_EQ(stored->contentType, QStringLiteral("text/plain"));
    SqliteFile raw(databasePath());
    EXPECT_EQ(raw.column("SELECT count(*) FROM \"HttpCacheModel\""), QStringList{"1"});
}

TEST_F(HttpCacheStore, ReadsBackEveryFieldAsWritten) {
    ScopedManualClock clock(QDateTime::fromMSecsSinceEpoch(1734567890123, Qt::UTC));
    HttpCacheModel record("GET", kUrl, -3, QString::fromUtf8("{\"name\":\"思维导图 ✓\"}"), "application/json");
    const qint64 id = put(record);
    const auto stored = HttpCacheHelper::get(HttpCacheModel("GET", kUrl, -3, "ignored", "ignored"));
    ASSERT_TRUE(stored.has_value());
    record.id = id;
    EXPECT_EQ(*stored, record);
    EXPECT_EQ(stored->createdAt, 1734567890123);
    EXPECT_EQ(stored->toString(),
              QStringLiteral(R"({"id":%1,"url":"%2","method":"GET","body":"{\"name\":\"思维导图 ✓\"}","userId":-3,)"
                             R"("createdAt":1734567890123,"contentType":"application/json"})")
                  .arg(id)
                  .arg(kUrl));
}

TEST_F(HttpCacheStore, EmptyBodyAndContentTypeReadBackEmpty) {
    put(HttpCacheModel("GET", kUrl, 0));
    const auto stored = HttpCacheHelper::get(HttpCacheModel("GET", kUrl, 0));
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->body.isEmpty());
    EXPECT_TRUE(stored->contentType.isEmpty());
}

TEST_F(HttpCacheStore, NewKeysGetFreshIdsAndEmptyLookupsFindNothing) {
    EXPECT_FALSE(HttpCacheHelper::get(HttpCacheModel("GET", kUrl, 0)).has_value());
    const qint64 a = put(HttpCacheModel("GET", kUrl, 0, "a"));
    const qint64 b = put(HttpCacheModel("GET", kUrl, 1, "b"));
    EXPECT_NE(a, b);
    EXPECT_NE(a, HttpCacheModel::autoIncrement);
    EXPECT_EQ(HttpCacheHelper::get(HttpCacheModel("GET", kUrl, 1))->id, b);
    EXPECT_FALSE(HttpCacheHelper::get(HttpCacheModel("GET", kUrl + "&x", 0)).has_value());
}

TEST_F(HttpCacheStore, UsersAreKeptApart) {
    put(HttpCacheModel("GET", kUrl, 0, "anonymous"));
    put(HttpCacheModel("GET", kUrl, 42, "user 42"));
    EXPECT_EQ(HttpCacheHelper::get(HttpCacheModel("GET", kUrl, 42))->body, QStringLiteral("user 42"));
    EXPECT_EQ(HttpCacheHelper::get(HttpCacheModel("GET", kUrl, 0))->body, QStringLiteral("anonymous"));
    EXPECT_FALSE(HttpCacheHelper::get(HttpCacheModel("GET", kUrl, 43)).has_value());
}

struct KeyCase {
    const char* name;
    const char* method;
    QString url;
    qint64 userId;
};

class KeyMatch : public HttpCacheStore, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyMatch, OnlyTheExactTripleFindsTheRecord) {
    put(HttpCacheModel("GET", kUrl, 5, "stored"));
    const KeyCase& key = GetParam();
    EXPECT_FALSE(HttpCacheHelper::get(HttpCacheModel(key.method, key.url, key.userId)).has_value());
    // A write under the other key is a second record, not a replacement.
    put(HttpCacheModel(key.method, key.url, key.userId, "other"));
    EXPECT_EQ(HttpCacheHelper::get(HttpCacheModel("GET", kUrl, 5))->body, QStringLiteral("stored"));
    EXPECT_EQ(HttpCacheHelper::get(HttpCacheModel(key.method, key.url, key.userId))->body, QStringLiteral("other"));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyMatch,
    testing::Values(KeyCase{"MethodCase", "get", kUrl, 5}, KeyCase{"OtherMethod", "POST", kUrl, 5},
                    KeyCase{"UrlCase", "GET", QString(kUrl).replace("maps", "Maps"), 5},
                    KeyCase{"UrlPrefix", "GET", kUrl.left(kUrl.size() - 1), 5},
                    KeyCase{"UrlTrailingSlash", "GET", kUrl + "/", 5}, KeyCase{"OtherUser", "GET", kUrl, 6},
                    KeyCase{"AnonymousUser", "GET", kUrl, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpCacheStore, LookupIsOneSeekOnTheKeyIndex) {
    SqliteFile raw(databasePath());
    // The fourth column of a query plan row is its text.
    const QStringList plan = raw.column(
        "EXPLAIN QUERY PLAN SELECT \"id\", \"body\" FROM \"HttpCacheModel\" WHERE \"url\" = ?1 "
        "AND \"method\" = ?2 AND \"userId\" = ?3 ORDER BY \"createdAt\" DESC LIMIT 1",
        3);
    ASSERT_EQ(plan.size(), 1) << plan.join('\n').toStdString();  // no sort step after the search
    EXPECT_TRUE(plan[0].startsWith("SEARCH")) << plan[0].toStdString();
    EXPECT_TRUE(plan[0].contains("(url=? AND method=? AND userId=?)")) << plan[0].toStdString();
}

TEST_F(HttpCacheStore, UsesWriteAheadLogging) {
    SqliteFile raw(databasePath());
    EXPECT_EQ(raw.column("PRAGMA journal_mode"), QStringList{"wal"});
}

TEST_F(HttpCacheStore, FailedWriteLeavesThePreviousRecordAndTheStoreUsable) {
    const qint64 id = put(HttpCacheModel("GET", kUrl, 0, "before"));
    SqliteFile raw(databasePath());
    raw.exec("CREATE TRIGGER refuse BEFORE UPDATE ON \"HttpCacheModel\" BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(put(HttpCacheModel("GET", kUrl, 0, "after")), std::runtime_error);
    EXPECT_EQ(HttpCacheHelper::get(HttpCacheModel("GET", kUrl, 0))->body, QStringLiteral("before"));
    raw.exec("DROP TRIGGER refuse");
    EXPECT_EQ(put(HttpCacheModel("GET", kUrl, 0, "after")), id);
    EXPECT_EQ(HttpCacheHelper::get(HttpCacheModel("GET", kUrl, 0))->body, QStringLiteral("after"));
}

TEST_F(HttpCacheStore, SurvivesReopening) {
    const qint64 id = put(HttpCacheModel("GET", kUrl, 9, "kept"));
    HttpCacheHelper::close();
    Async::waitFor(HttpCacheHelper::init(dir.path()));
    EXPECT_EQ(HttpCacheHelper::get(HttpCacheModel("GET", kUrl, 9))->body, QStringLiteral("kept"));
    EXPECT_NE(put(HttpCacheModel("GET", kUrl, 10, "new")), id);
}

TEST_F(HttpCacheStore, SecondInitIsAnError) {
    QTemporaryDir other;
    EXPECT_THROW(Async::waitFor(HttpCacheHelper::init(other.path())), std::logic_error);
    EXPECT_TRUE(QDir(other.path()).isEmpty());
    put(HttpCacheModel("GET", kUrl, 0, "still open"));
    EXPECT_TRUE(QFile::exists(databasePath()));
}

TEST(HttpCacheHelperClosed, GetAndPutBeforeInitFail) {
    HttpCacheHelper::close();
    EXPECT_THROW(HttpCacheHelper::get(HttpCacheModel("GET", kUrl, 0)), std::logic_error);
    EXPECT_THROW(put(HttpCacheModel("GET", kUrl, 0)), std::logic_error);
}

TEST(HttpCacheHelperClosed, UnusableFolderFailsInit) {
    HttpCacheHelper::close();
    QTemporaryDir dir;
    TestEnv::writeFile(dir.filePath("file"), "a file, not a folder");
    EXPECT_THROW(Async::waitFor(HttpCacheHelper::init(dir.filePath("file/cache"))), std::runtime_error);
    HttpCacheHelper::close();
}

TEST(HttpCacheHelperClosed, UnopenableDatabaseThatIsNotDamagedFailsInitAndStaysInPlace) {
    HttpCacheHelper::close();
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(HttpCacheHelper::databasePath(dir.path())));  // a folder where the file belongs
    LogCapture log;
    EXPECT_THROW(Async::waitFor(HttpCacheHelper::init(dir.path())), std::runtime_error);
    EXPECT_TRUE(QFileInfo(HttpCacheHelper::databasePath(dir.path())).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1);
    EXPECT_TRUE(log.messages(LogLevel::error).empty());
    HttpCacheHelper::close();
}

using HttpCacheClearCache = ConfigFixture;

TEST_F(HttpCacheClearCache, FlagOpensAnEmptyStoreAtTheNextStart) {
    HttpCacheHelper::close();
    init();
    Async::waitFor(HttpCacheHelper::init(Config::httpCacheDir()));
    put(HttpCacheModel("GET", kUrl, 0, "old"));
    Config::setClearCache(true);

    HttpCacheHelper::close();  // the program ends
    restartConfig();
    init();
    Async::waitFor(HttpCacheHelper::init(Config::httpCacheDir()));
    EXPECT_FALSE(HttpCacheHelper::get(HttpCacheModel("GET", kUrl, 0)).has_value());
    HttpCacheHelper::close();
}

// ---- a damaged database file ----

struct Damage {
    const char* name;
    qint64 offset;
    QByteArray bytes;
};

class DamagedDatabase : public testing::TestWithParam<Damage> {
protected:
    void TearDown() override { HttpCacheHelper::close(); }
    QTemporaryDir dir;
};

TEST_P(DamagedDatabase, IsSetAsideAndAnEmptyStoreOpens) {
    const QString path = HttpCacheHelper::databasePath(dir.path());
    HttpCacheHelper::close();
    Async::waitFor(HttpCacheHelper::init(dir.path()));
    for (int i = 0; i < 50; ++i) put(HttpCacheModel("GET", kUrl + QString::number(i), 0, QString(300, 'b')));
    HttpCacheHelper::close();  // the last close folds the log into the file
    ASSERT_FALSE(QFile::exists(path + "-wal"));

    QByteArray damaged = TestEnv::readFile(path);
    if (GetParam().offset < 0) damaged = GetParam().bytes;
    else damaged.replace(GetParam().offset, GetParam().bytes.size(), GetParam().bytes);
    TestEnv::writeFile(path, damaged);

    LogCapture log;
    Async::waitFor(HttpCacheHelper::init(dir.path()));
    EXPECT_FALSE(HttpCacheHelper::get(HttpCacheModel("GET", kUrl + "0", 0)).has_value());
    put(HttpCacheModel("GET", kUrl, 0, "fresh"));
    EXPECT_EQ(HttpCacheHelper::get(HttpCacheModel("GET", kUrl, 0))->body, QStringLiteral("fresh"));

    const QStringList kept = QDir(dir.path()).entryList({"default.sqlite.damaged-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << QDir(dir.path()).entryList().join(' ').toStdString();
    EXPECT_EQ(TestEnv::readFile(QDir(dir.path()).filePath(kept[0])), damaged);
    const auto errors = log.messages(LogLevel::error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains(kept[0])) << errors[0].toStdString();
}

// A valid database whose table the store cannot use is set aside untouched, like a damaged one.
class ForeignLayout : public testing::TestWithParam<const char*> {
protected:
    void TearDown() override { HttpCacheHelper::close(); }
    QTemporaryDir dir;
};

TEST_P(ForeignLayout, IsSetAsideUntouchedAndAFreshStoreOpens) {
    const QString path = HttpCacheHelper::databasePath(dir.path());
    SqliteFile(path).exec(GetParam());
    const QByteArray before = TestEnv::readFile(path);
    HttpCacheHelper::close();

    Async::waitFor(HttpCacheHelper::init(dir.path()));
    put(HttpCacheModel("GET", kUrl, 0, "fresh"));
    EXPECT_EQ(HttpCacheHelper::get(HttpCacheModel("GET", kUrl, 0))->body, QStringLiteral("fresh"));
    const QStringList kept = QDir(dir.path()).entryList({"default.sqlite.damaged-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << QDir(dir.path()).entryList().join(' ').toStdString();
    EXPECT_EQ(TestEnv::readFile(QDir(dir.path()).filePath(kept[0])), before);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ForeignLayout,
    testing::Values(R"(CREATE TABLE "HttpCacheModel" ("key" TEXT, "value" BLOB); INSERT INTO "HttpCacheModel" VALUES ('a', 'b');)",
                    R"(CREATE TABLE "HttpCacheModel" ("body" TEXT, "contentType" TEXT, "createdAt" INTEGER,
                         "method" TEXT, "url" TEXT, "userId" INTEGER);)"),
    [](const auto& info) { return std::string(info.index == 0 ? "OtherColumns" : "NoId"); });

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedDatabase,
    testing::Values(Damage{"NotADatabase", -1, QByteArray("this is no database\n").repeated(400)},
                    Damage{"OverwrittenHeader", 0, QByteArray(16, '\x5a')},
                    Damage{"OverwrittenSchemaPage", 100, QByteArray(3000, '\xff')}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
