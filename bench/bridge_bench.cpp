// The page bridge's cost in the real engine, each beside its anchor:
//  - the median latency a hooked fetch adds over an unhooked fetch of the
//    same loopback resource;
//  - what the hook costs a request it does not route (fetch without a
//    method, XMLHttpRequest POST) and a routed 4 MB JSON answer (fetch and
//    XMLHttpRequest, read to the end and parsed, the host left to store one
//    before the next starts), each against the same request from a page the
//    hook leaves alone, in the same run;
//  - blob exports of 50 and 200 MB (and 1 GB with LUMORA_BENCH_EXPORT_1GB=1)
//    from the page's click to the closed file the user chose, against the
//    engine's own download of the same blob to disk in the same run
//    (throughput and the host's added peak memory).
// Run inside scripts/sim-env under Xvfb (bench/bridge_bench.sh does).
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

#include "generated/assets/scripts.h"
#include "core/provisioning.h"
#include "web_shell/webview_helper.h"
#include "home/controller.h"
#include "offline_cache/intercept_handler.h"
#include "home/qt_dialogs.h"
#include "engine/web_engine_environment.h"
#include "engine/web_engine_page.h"
#include "engine/web_engine_runtime.h"
#include "engine/web_engine_view.h"
#include "support/https_server.h"

using json = nlohmann::ordered_json;

namespace {
// Megabytes of the engine's own download of each size, for the ratio.
std::map<int64_t, double> engineMBps;
// LUMORA_BENCH_SCREENSHOT=FILE: the screen while the 200 MB export shows
// its progress window.
QString screenshotPath;

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// Peak resident memory of this (the host) process, in kB; reset to the current size.
long peakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// The save dialog answers at once with the bench's path; progress windows
// are the real ones.
class BenchDialogs : public QtHomeDialogs {
public:
    std::optional<QString> askSavePath(const QString&, const QString&) override { return path; }
    void showError(const QString& message, const QString& detail) override {
        std::fprintf(stderr, "%s %s\n", qPrintable(message), qPrintable(detail));
        failed = true;
    }
    QString path;
    bool failed = false;
};

// What the bench page's view tells the host: its load, the engine's
// downloads, and the cache policy's usual answer.
struct BenchHome : WebViewCallbacks, WebViewDownloads {
    void onWebViewLoadStop(const QString&) override;
    void onWebViewSaveDownload(FileDownload& download, std::optional<QString> name,
                               std::optional<QString> extension) override;
    // A time limit, nothing stored.
    static std::optional<WebViewInterceptResponse> onWebViewInterceptRequest(
        const std::optional<WebViewInterceptRequest>& request) {
        if (request && request->type == QStringLiteral("onRequest"))
            return WebViewInterceptResponse{std::nullopt, std::nullopt, 8000};
        return std::nullopt;
    }
};

// The page outside the service tells only its load.
struct PlainHome : WebViewCallbacks {
    void onWebViewLoadStop(const QString&) override;
};

struct Bench {
    std::unique_ptr<TestHttpsServer> server;
    BenchHome benchHome;
    PlainHome plainHome;
    WebViewController* controller = nullptr;
    WebEngineView* view = nullptr;
    // A page outside the service: the same scripts, no hooks.
    WebEngineView* plainView = nullptr;
    bool plainLoaded = false;
    std::shared_ptr<BenchDialogs> dialogs = std::make_shared<BenchDialogs>();
    std::unique_ptr<HomePageController> home;
    // The engine's own download: accepted straight into this path, no
    // dialog, no progress window.
    QString enginePath;
    bool engineFinished = false;
    bool loaded = false;

    // A blob of `megabytes` in the page (the previous one is released).
    void makeBlob(int64_t megabytes) {
        eval(QStringLiteral(
            "(function () { if (window.benchBlob) URL.revokeObjectURL(window.benchBlob); window.benchBlob = null;"
            " var bytes = new Uint8Array(%1 * 1048576);"
            " for (var i = 0; i < bytes.length; i += 4096) bytes[i] = i & 255;"
            " var blob = new Blob([bytes], {type: 'application/octet-stream'});"
            // Read once, so the blob has fully reached the browser process
            // before anything is timed.
            " new Response(blob).arrayBuffer().then(function () {"
            " window.benchBlob = URL.createObjectURL(blob); }); })()")
                 .arg(megabytes));
        waitForValue(QStringLiteral("window.benchBlob"), 120000);
    }
    void click(const QString& name) {
        eval(QStringLiteral("(function () { var a = document.createElement('a'); a.href = window.benchBlob;"
                            " a.download = '%1'; document.body.appendChild(a); a.click(); a.remove(); })()")
                 .arg(name));
    }

    std::optional<json> eval(const QString& expression, WebEngineView* in = nullptr) {
        return QCoro::waitFor((in ? in : view)->webPage()->evaluateJavascript(expression));
    }
    std::optional<json> waitForValue(const QString& expression, int timeoutMs, WebEngineView* in = nullptr) {
        std::optional<json> value;
        waitUntil([&] { return (value = eval(expression, in)).has_value(); }, timeoutMs);
        return value;
    }
};

Bench& bench() {
    static Bench instance;
    return instance;
}

void BenchHome::onWebViewLoadStop(const QString&) { bench().loaded = true; }

void BenchHome::onWebViewSaveDownload(FileDownload& download, std::optional<QString> name,
                                      std::optional<QString> extension) {
    Bench& b = bench();
    if (b.enginePath.isEmpty()) {
        b.home->exports().onWebViewSaveDownload(download, std::move(name), std::move(extension));
        return;
    }
    QObject::connect(&download, &FileDownload::finished, [] { bench().engineFinished = true; });
    download.saveTo(b.enginePath);
}

void PlainHome::onWebViewLoadStop(const QString&) { bench().plainLoaded = true; }

void setUp() {
    Bench& b = bench();
    b.server = std::make_unique<TestHttpsServer>();
    b.server->routes().Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!doctype html><title>bench</title><p>bench</p>", "text/html");
    });
    b.server->routes().Get("/v1/items", [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Access-Control-Allow-Origin", req.get_header_value("Origin"));
        res.set_header("Cache-Control", "no-store");
        res.set_content(R"({"items":[1,2,3],"name":"bench"})", "application/json");
    });
    b.server->routes().Post("/v1/items", [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Access-Control-Allow-Origin", req.get_header_value("Origin"));
        res.set_content(R"({"posted":true})", "application/json");
    });
    // About 4 MB of JSON, as a large list or document answer would be.
    static const std::string large = [] {
        std::string body = "{\"rows\":[";
        for (int i = 0; body.size() < (4u << 20); ++i)
            body += (i ? "," : "") + json({{"id", i}, {"title", "row " + std::to_string(i)}, {"done", i % 3 == 0}}).dump();
        return body + "]}";
    }();
    b.server->routes().Get("/v1/large", [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Access-Control-Allow-Origin", req.get_header_value("Origin"));
        res.set_header("Cache-Control", "no-store");
        // With a charset the test server sends it uncompressed: its brotli
        // would cost more than everything measured here.
        res.set_content(large, "application/json; charset=utf-8");
    });
    b.server->start();

    static QTemporaryDir dataDir;
    QCoro::waitFor(WebViewHelper::init(Assets::scripts().ajaxHook + Assets::scripts().documentStart,
                                       QSizeF(1920, 1080), QStringLiteral("LumoraWebView/6.2.0 (Bench)"),
                                       dataDir.filePath(QStringLiteral("webview")), std::nullopt));
    b.home = std::make_unique<HomePageController>(b.dialogs);
    InterceptHandler::registerBridgeHandler(&BenchHome::onWebViewInterceptRequest);
    static WebViewDownloads::Registration downloads(b.benchHome);
    b.controller = new WebViewController(&b.benchHome);
    b.view = new WebEngineView(WebViewHelper::environment(), WebViewHelper::getBrowserSettings().webViewSettings,
                               WebViewHelper::userScripts(), b.controller);
    b.controller->setParent(b.view);
    b.controller->onWebViewCreated(b.view->webPage());
    b.view->resize(800, 600);
    b.view->show();
    b.view->webPage()->loadUrl(QUrl(QStringLiteral("https://app.lumora.test/page")));
    if (!waitUntil([] { return bench().loaded; }, 20000)) std::fprintf(stderr, "the bench page did not load\n");

    auto* plainController = new WebViewController(&b.plainHome);
    b.plainView = new WebEngineView(WebViewHelper::environment(), WebViewHelper::getBrowserSettings().webViewSettings,
                                    WebViewHelper::userScripts(), plainController);
    plainController->setParent(b.plainView);
    plainController->onWebViewCreated(b.plainView->webPage());
    b.plainView->resize(800, 600);
    b.plainView->show();
    b.plainView->webPage()->loadUrl(QUrl(QStringLiteral("https://www.outside.test/page")));
    if (!waitUntil([] { return bench().plainLoaded; }, 20000)) std::fprintf(stderr, "the plain page did not load\n");
}

// Defines benchRun(kind, url) in a page, one request of that kind read to the
// end, and benchTimes(kind, url, rounds), their median; one expression.
const char* const kRequestKinds = R"(window.benchRun = function (kind, url) {
  if (kind === 'fetch') return fetch(url).then(function (r) { return r.json(); });
  if (kind === 'fetch-get') return fetch(url, {method: 'GET'}).then(function (r) { return r.json(); });
  return new Promise(function (resolve, reject) {
    var x = new XMLHttpRequest();
    x.open(kind === 'xhr-post' ? 'POST' : 'GET', url);
    x.onload = function () { resolve(JSON.parse(x.responseText)); };
    x.onerror = reject;
    x.send(kind === 'xhr-post' ? 'x' : null);
  });
},
window.benchTimes = async function (kind, url, rounds, gap) {
  var times = [], failed = 0;
  for (var i = 0; i < rounds + 3; i++) {
    var t0 = performance.now();
    try { await benchRun(kind, url); if (i >= 3) times.push(performance.now() - t0); } catch (e) { failed++; }
    if (gap) await new Promise(function (resolve) { setTimeout(resolve, gap); });
  }
  times.sort(function (a, b) { return a - b; });
  return {median: times[times.length >> 1] || 0, failed: failed};
}, true)";

// The median of `rounds` requests of `kind` in a view (ms), or none.
std::optional<json> medianIn(WebEngineView* view, const QString& kind, const QString& url, int rounds, int gapMs) {
    Bench& b = bench();
    b.eval(QString::fromUtf8(kRequestKinds), view);
    b.eval(QStringLiteral("window.benchResult = null, benchTimes('%1', '%2', %3, %4).then(function (r) {"
                          " window.benchResult = r; }), true").arg(kind, url).arg(rounds).arg(gapMs), view);
    return b.waitForValue(QStringLiteral("window.benchResult"), 300000, view);
}

// A request of one kind, in the hooked page against the page without hooks;
// `gapMs` of quiet after each, so that what the host does with one answer
// is not counted against the next.
void compareWithPlainPage(benchmark::State& state, const QString& kind, const QString& url, int rounds,
                          int gapMs = 0) {
    Bench& b = bench();
    for (auto _ : state) {
        const auto plain = medianIn(b.plainView, kind, url, rounds, gapMs);
        const auto hooked = medianIn(b.view, kind, url, rounds, gapMs);
        if (!plain || !hooked) {
            state.SkipWithError("the requests did not finish");
            return;
        }
        const double plainMs = (*plain)["median"].get<double>();
        const double hookedMs = (*hooked)["median"].get<double>();
        state.counters["unhooked_median_ms"] = plainMs;
        state.counters["hooked_median_ms"] = hookedMs;
        state.counters["added_ms"] = hookedMs - plainMs;
        state.counters["ratio"] = plainMs > 0 ? hookedMs / plainMs : 0;
        state.counters["failed"] = (*plain)["failed"].get<double>() + (*hooked)["failed"].get<double>();
    }
}

void BM_UnroutedFetch(benchmark::State& state) {
    compareWithPlainPage(state, QStringLiteral("fetch"), QStringLiteral("https://gw.lumora-api.test/v1/items"), 200);
}
BENCHMARK(BM_UnroutedFetch)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_UnroutedXhrPost(benchmark::State& state) {
    compareWithPlainPage(state, QStringLiteral("xhr-post"), QStringLiteral("https://gw.lumora-api.test/v1/items"), 200);
}
BENCHMARK(BM_UnroutedXhrPost)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Routed4MBJsonFetch(benchmark::State& state) {
    compareWithPlainPage(state, QStringLiteral("fetch-get"), QStringLiteral("https://gw.lumora-api.test/v1/large"), 10, 1500);
}
BENCHMARK(BM_Routed4MBJsonFetch)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Routed4MBJsonXhr(benchmark::State& state) {
    compareWithPlainPage(state, QStringLiteral("xhr-get"), QStringLiteral("https://gw.lumora-api.test/v1/large"), 10, 1500);
}
BENCHMARK(BM_Routed4MBJsonXhr)->Iterations(1)->Unit(benchmark::kMillisecond);

// Alternates unhooked and hooked fetches of one resource; medians in ms.
void BM_HookedFetchAddedLatency(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        b.eval(QStringLiteral(R"(window.benchResult = null, (async function () {
  var url = 'https://gw.lumora-api.test/v1/items';
  var plain = [], hooked = [], failed = 0;
  async function time(options, into) {
    var t0 = performance.now();
    try { await (await fetch(url, options)).json(); into.push(performance.now() - t0); } catch (e) { failed++; }
  }
  for (var i = 0; i < 5; i++) { await time(undefined, []); await time({method: 'GET'}, []); }
  for (var i = 0; i < %1; i++) { await time(undefined, plain); await time({method: 'GET'}, hooked); }
  function median(list) { list.sort(function (a, b) { return a - b; }); return list[list.length >> 1] || 0; }
  window.benchResult = {plain: median(plain), hooked: median(hooked), failed: failed};
})(), true)").arg(state.range(0)));
        const auto result = b.waitForValue(QStringLiteral("window.benchResult"), 120000);
        if (!result) {
            state.SkipWithError("the fetches did not finish");
            return;
        }
        const double plain = (*result)["plain"].get<double>();
        const double hooked = (*result)["hooked"].get<double>();
        state.counters["unhooked_median_ms"] = plain;
        state.counters["hooked_median_ms"] = hooked;
        state.counters["added_ms"] = hooked - plain;
        state.counters["ratio"] = plain > 0 ? hooked / plain : 0;
        state.counters["failed_fetches"] = (*result)["failed"].get<double>();
    }
}
BENCHMARK(BM_HookedFetchAddedLatency)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

// Anchor: the engine's own download of the same blob into a folder.
void BM_BlobDownloadByEngine(benchmark::State& state) {
    Bench& b = bench();
    const int64_t megabytes = state.range(0);
    b.makeBlob(megabytes);
    QTemporaryDir folder;
    b.enginePath = folder.filePath(QStringLiteral("engine.bin"));
    for (auto _ : state) {
        b.engineFinished = false;
        resetPeak();
        const long before = peakKb();
        QElapsedTimer timer;
        timer.start();
        b.click(QStringLiteral("engine.bin"));
        if (!waitUntil([&] { return b.engineFinished; }, 600000)) {
            state.SkipWithError("the engine's download did not finish");
            break;
        }
        const double seconds = timer.elapsed() / 1000.0;
        engineMBps[megabytes] = megabytes / seconds;
        state.counters["MB_per_s"] = megabytes / seconds;
        state.counters["host_peak_added_MB"] = (peakKb() - before) / 1024.0;
        state.counters["bytes_ok"] = QFileInfo(b.enginePath).size() == megabytes << 20;
    }
    b.enginePath.clear();
}

bool progressShown() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QProgressDialog*>(widget) && widget->isVisible()) return true;
    return false;
}

// The export as the user has it: click, save dialog (answered at once), the
// engine writing to a temporary name, the file closed under the chosen name.
void BM_BlobExport(benchmark::State& state) {
    Bench& b = bench();
    const int64_t megabytes = state.range(0);
    b.makeBlob(megabytes);
    QTemporaryDir folder;
    b.dialogs->path = folder.filePath(QStringLiteral("export.bin"));
    for (auto _ : state) {
        QFile::remove(b.dialogs->path);
        b.dialogs->failed = false;
        resetPeak();
        const long before = peakKb();
        QElapsedTimer timer;
        timer.start();
        b.click(QStringLiteral("export.bin"));
        bool shot = screenshotPath.isEmpty() || megabytes != 200;
        QElapsedTimer shown;
        const auto done = [&] {
            // Grabbed once the window has had time to paint.
            if (!shot && !shown.isValid() && progressShown()) shown.start();
            if (!shot && shown.isValid() && shown.elapsed() > 150)
                shot = QGuiApplication::primaryScreen()->grabWindow(0).save(screenshotPath);
            return QFile::exists(b.dialogs->path) || b.dialogs->failed;
        };
        if (!waitUntil(done, 600000) ||
            b.dialogs->failed) {
            state.SkipWithError("the export did not finish");
            return;
        }
        const double seconds = timer.elapsed() / 1000.0;
        state.counters["MB_per_s"] = megabytes / seconds;
        state.counters["engine_MB_per_s"] = engineMBps[megabytes];
        state.counters["ratio_to_engine"] = engineMBps[megabytes] > 0 ? megabytes / seconds / engineMBps[megabytes] : 0;
        state.counters["host_peak_added_MB"] = (peakKb() - before) / 1024.0;
        state.counters["bytes_ok"] = QFileInfo(b.dialogs->path).size() == megabytes << 20;
    }
}

void registerExports(bool withOneGigabyte) {
    std::vector<int64_t> sizes{50, 200};
    if (withOneGigabyte) sizes.push_back(1024);
    for (int64_t megabytes : sizes) {
        benchmark::RegisterBenchmark("BM_BlobDownloadByEngine", BM_BlobDownloadByEngine)
            ->Arg(megabytes)->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_BlobExport", BM_BlobExport)
            ->Arg(megabytes)->Iterations(1)->Unit(benchmark::kMillisecond);
    }
}
}  // namespace

int main(int argc, char** argv) {
    WebEngineRuntime::registerUrlSchemes();
    QApplication app(argc, argv);
    if (!TestHttpsServer::available()) {
        std::fprintf(stderr, "bridge_bench runs inside scripts/sim-env (bench/bridge_bench.sh)\n");
        return 1;
    }
    Provisioning::load(QStringLiteral(LUMORA_SOURCE_DIR "/provisioning/local.json"));
    screenshotPath = qEnvironmentVariable("LUMORA_BENCH_SCREENSHOT");
    benchmark::Initialize(&argc, argv);
    registerExports(qEnvironmentVariableIsSet("LUMORA_BENCH_EXPORT_1GB"));
    setUp();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
