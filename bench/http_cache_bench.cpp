// The cache store's get and put beside raw SQLite prepared statements on the
// same file and schema, at three store sizes, printed as ratios at the end.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "offline_cache/http_cache_helper.h"

namespace {
const int kSizes[] = {1000, 100000, 1000000};
constexpr int kKeySample = 4096;

std::string url(const char* kind, qint64 i) {
    return "https://lumora-api.test/app/lumora/v3/" + std::string(kind) + "/" + std::to_string(i) + "?page=1";
}
qint64 user(qint64 i) { return i % 4; }
std::string body(qint64 i) {
    return R"({"status":200,"message":"ok","data":{"id":)" + std::to_string(i) +
           R"(,"title":"A map of the quarter","nodes":128,"updated_at":1734567890123}})";
}

void check(sqlite3* db, int result, const char* what) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// The anchor: a plain connection with the store's settings and prepared statements.
class RawStore {
public:
    explicit RawStore(const QString& path) {
        check(_db, sqlite3_open_v2(path.toUtf8().constData(), &_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr),
              "open");
        exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA mmap_size = 268435456");
        _lookup = prepare(R"(SELECT "id", "body", "contentType", "createdAt" FROM "HttpCacheModel"
            WHERE "url" = ?1 AND "method" = ?2 AND "userId" = ?3 ORDER BY "createdAt" DESC LIMIT 1)");
        _lookupId = prepare(R"(SELECT "id" FROM "HttpCacheModel"
            WHERE "url" = ?1 AND "method" = ?2 AND "userId" = ?3 ORDER BY "createdAt" DESC LIMIT 1)");
        _upsert = prepare(R"(INSERT INTO "HttpCacheModel" ("id", "body", "contentType", "createdAt", "method", "url", "userId")
            VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT ("id") DO UPDATE SET "body" = excluded."body",
            "contentType" = excluded."contentType", "createdAt" = excluded."createdAt")");
        _begin = prepare("BEGIN IMMEDIATE");
        _commit = prepare("COMMIT");
    }
    ~RawStore() {
        for (sqlite3_stmt* s : {_lookup, _lookupId, _upsert, _begin, _commit}) sqlite3_finalize(s);
        sqlite3_close(_db);
    }

    // Fills the table with `count` records in one transaction.
    void fill(qint64 count) {
        exec("BEGIN");
        sqlite3_stmt* insert = prepare(R"(INSERT INTO "HttpCacheModel"
            ("body", "contentType", "createdAt", "method", "url", "userId") VALUES (?1, ?2, ?3, 'GET', ?4, ?5))");
        for (qint64 i = 0; i < count; ++i) {
            const std::string u = url("maps", i), b = body(i);
            sqlite3_bind_text(insert, 1, b.data(), int(b.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, "application/json", -1, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 3, 1734567890123 + i);
            sqlite3_bind_text(insert, 4, u.data(), int(u.size()), SQLITE_STATIC);
            sqlite3_bind_int64(insert, 5, user(i));
            check(_db, sqlite3_step(insert), "fill");
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        exec("COMMIT");
    }

    bool get(const std::string& u, qint64 userId, std::string& bodyOut, std::string& typeOut) {
        bindKey(_lookup, u, userId);
        const bool found = sqlite3_step(_lookup) == SQLITE_ROW;
        if (found) {
            benchmark::DoNotOptimize(sqlite3_column_int64(_lookup, 0));
            bodyOut.assign(reinterpret_cast<const char*>(sqlite3_column_text(_lookup, 1)), sqlite3_column_bytes(_lookup, 1));
            typeOut.assign(reinterpret_cast<const char*>(sqlite3_column_text(_lookup, 2)), sqlite3_column_bytes(_lookup, 2));
            benchmark::DoNotOptimize(sqlite3_column_int64(_lookup, 3));
        }
        sqlite3_reset(_lookup);
        return found;
    }

    qint64 put(const std::string& u, qint64 userId, const std::string& b, qint64 createdAt) {
        step(_begin);
        bindKey(_lookupId, u, userId);
        const bool found = sqlite3_step(_lookupId) == SQLITE_ROW;
        const qint64 existing = found ? sqlite3_column_int64(_lookupId, 0) : 0;
        sqlite3_reset(_lookupId);
        if (found) sqlite3_bind_int64(_upsert, 1, existing);
        else sqlite3_bind_null(_upsert, 1);
        sqlite3_bind_text(_upsert, 2, b.data(), int(b.size()), SQLITE_STATIC);
        sqlite3_bind_text(_upsert, 3, "application/json", -1, SQLITE_STATIC);
        sqlite3_bind_int64(_upsert, 4, createdAt);
        sqlite3_bind_text(_upsert, 5, "GET", 3, SQLITE_STATIC);
        sqlite3_bind_text(_upsert, 6, u.data(), int(u.size()), SQLITE_STATIC);
        sqlite3_bind_int64(_upsert, 7, userId);
        step(_upsert);
        step(_commit);
        return found ? existing : sqlite3_last_insert_rowid(_db);
    }

private:
    void exec(const char* sql) { check(_db, sqlite3_exec(_db, sql, nullptr, nullptr, nullptr), sql); }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        check(_db, sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr), sql);
        return s;
    }
    void step(sqlite3_stmt* s) {
        const int result = sqlite3_step(s);
        sqlite3_reset(s);
        check(_db, result, "step");
    }
    void bindKey(sqlite3_stmt* s, const std::string& u, qint64 userId) {
        sqlite3_bind_text(s, 1, u.data(), int(u.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 2, "GET", 3, SQLITE_STATIC);
        sqlite3_bind_int64(s, 3, userId);
    }

    sqlite3* _db = nullptr;
    sqlite3_stmt *_lookup = nullptr, *_lookupId = nullptr, *_upsert = nullptr, *_begin = nullptr, *_commit = nullptr;
};

// One store of a given size at a time, shared by the helper and the anchor.
struct Store {
    int size = 0;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<RawStore> raw;
    std::vector<qint64> sample;  // record numbers looked up, in a scattered order
    qint64 nextNew = 0;

    void prepare(int wanted) {
        if (size == wanted) return;
        raw.reset();
        HttpCacheHelper::close();
        dir = std::make_unique<QTemporaryDir>();
        QElapsedTimer timer;
        timer.start();
        // The helper makes the file and its schema; the anchor bulk-fills it.
        QCoro::waitFor(HttpCacheHelper::init(dir->path()));
        raw = std::make_unique<RawStore>(HttpCacheHelper::databasePath(dir->path()));
        raw->fill(wanted);
        std::fprintf(stderr, "store of %d records ready in %lld ms\n", wanted, static_cast<long long>(timer.elapsed()));
        sample.clear();
        quint64 x = 88172645463325252ull;
        for (int i = 0; i < kKeySample; ++i) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            sample.push_back(qint64(x % quint64(wanted)));
        }
        size = wanted;
    }
} store;

std::vector<HttpCacheModel> helperKeys(const char* kind) {
    std::vector<HttpCacheModel> keys;
    for (qint64 i : store.sample)
        keys.emplace_back(QStringLiteral("GET"), QString::fromStdString(url(kind, i)), user(i));
    return keys;
}

void helperGet(benchmark::State& state, int size, const char* kind) {
    store.prepare(size);
    const auto keys = helperKeys(kind);
    std::size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(HttpCacheHelper::get(keys[n++ % keys.size()]));
}

void rawGet(benchmark::State& state, int size, const char* kind) {
    store.prepare(size);
    std::vector<std::string> urls;
    for (qint64 i : store.sample) urls.push_back(url(kind, i));
    std::string b, t;
    std::size_t n = 0;
    for (auto _ : state) {
        const std::size_t k = n++ % urls.size();
        benchmark::DoNotOptimize(store.raw->get(urls[k], user(store.sample[k]), b, t));
    }
}

// New keys: a fresh url each time. Replacement: a record that is there.
void helperPut(benchmark::State& state, int size, bool replace) {
    store.prepare(size);
    std::size_t n = 0;
    for (auto _ : state) {
        const qint64 i = replace ? store.sample[n++ % store.sample.size()] : store.nextNew++;
        HttpCacheModel record(QStringLiteral("GET"), QString::fromStdString(url(replace ? "maps" : "new", i)),
                              user(i), QString::fromStdString(body(i)), QStringLiteral("application/json"));
        benchmark::DoNotOptimize(QCoro::waitFor(HttpCacheHelper::put(std::move(record))));
    }
}

void rawPut(benchmark::State& state, int size, bool replace) {
    store.prepare(size);
    std::size_t n = 0;
    for (auto _ : state) {
        const qint64 i = replace ? store.sample[n++ % store.sample.size()] : store.nextNew++;
        benchmark::DoNotOptimize(
            store.raw->put(url(replace ? "maps" : "rawnew", i), user(i), body(i), QDateTime::currentMSecsSinceEpoch()));
    }
}

// Whether a run has no times: Google Benchmark 1.8 (Debian 13) replaced 1.7's
// (Debian 12) error_occurred with skipped, an enumeration that is 0 for a run
// that was not skipped.
template <typename Run>
bool failed(const Run& run) {
    if constexpr (requires { run.error_occurred; })
        return run.error_occurred;
    else
        return static_cast<bool>(run.skipped);
}

// Keeps the median real and CPU time (µs) of every benchmark, then prints the
// ratios. CPU time is the steadier figure on a busy machine; put also waits for
// the disk, so its real time counts too.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!failed(run) && (median || single))
                _times[run.run_name.str()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const {
        std::printf("\n%-22s %10s %10s %7s %10s %10s %7s\n", "operation", "real us", "raw real", "ratio", "cpu us",
                    "raw cpu", "ratio");
        for (int size : kSizes) {
            for (const char* op : {"get_hit", "get_miss", "put_new", "put_replace"}) {
                const std::string name = std::string(op) + "/" + std::to_string(size);
                const auto ours = _times.find(name), raw = _times.find("raw_" + name);
                if (ours == _times.end() || raw == _times.end()) continue;
                std::printf("%-22s %10.2f %10.2f %7.2f %10.2f %10.2f %7.2f\n", name.c_str(), ours->second.real,
                            raw->second.real, ours->second.real / raw->second.real, ours->second.cpu, raw->second.cpu,
                            ours->second.cpu / raw->second.cpu);
            }
        }
        for (const char* op : {"get_hit", "get_miss"}) {
            const auto small = _times.find(std::string(op) + "/1000"), large = _times.find(std::string(op) + "/1000000");
            if (small != _times.end() && large != _times.end())
                std::printf("%s at 1000000 / at 1000: real %.2f, cpu %.2f\n", op, large->second.real / small->second.real,
                            large->second.cpu / small->second.cpu);
        }
        for (int size : kSizes)
            for (const char* op : {"put_new", "put_replace"})
                if (const auto it = _times.find(std::string(op) + "/" + std::to_string(size)); it != _times.end())
                    std::printf("%s/%d commits per second: %.0f\n", op, size, 1e6 / it->second.real);
    }

private:
    struct Times {
        double real;
        double cpu;
    };
    std::map<std::string, Times> _times;
};
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Medians of three runs unless the command line says otherwise.
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_repetitions=3"),
                            const_cast<char*>("--benchmark_report_aggregates_only=true")};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    for (int size : kSizes) {
        const std::string n = "/" + std::to_string(size);
        auto add = [](const std::string& name, auto function) {
            benchmark::RegisterBenchmark(name.c_str(), function)->Unit(benchmark::kMicrosecond);
        };
        add("get_hit" + n, [size](benchmark::State& s) { helperGet(s, size, "maps"); });
        add("raw_get_hit" + n, [size](benchmark::State& s) { rawGet(s, size, "maps"); });
        add("get_miss" + n, [size](benchmark::State& s) { helperGet(s, size, "missing"); });
        add("raw_get_miss" + n, [size](benchmark::State& s) { rawGet(s, size, "missing"); });
        add("put_new" + n, [size](benchmark::State& s) { helperPut(s, size, false); });
        add("raw_put_new" + n, [size](benchmark::State& s) { rawPut(s, size, false); });
        add("put_replace" + n, [size](benchmark::State& s) { helperPut(s, size, true); });
        add("raw_put_replace" + n, [size](benchmark::State& s) { rawPut(s, size, true); });
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    store.raw.reset();
    HttpCacheHelper::close();
    benchmark::Shutdown();
    return 0;
}
