// The page bridge's cost in the real engine, each beside its anchor:
//  - the median latency a hooked fetch adds over an unhooked fetch of the
//    same loopback resource;
//  - a 50 MB blob download from the page to bytes in the host, against the
//    engine's own download of the same blob to disk (time and host peak memory).
// Run inside scripts/sim-env under Xvfb (bench/bridge_bench.sh does).
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "generated/assets/scripts.h"
#include "global/provisioning.h"
#include "helpers/webview_helper.h"
#include "platform/web_engine_environment.h"
#include "platform/web_engine_page.h"
#include "platform/web_engine_runtime.h"
#include "platform/web_engine_view.h"
#include "support/https_server.h"

using json = nlohmann::ordered_json;

namespace {
constexpr int kBlobBytes = 50 * 1024 * 1024;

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

// A main view whose controller may let blob downloads go to the engine.
class BenchController : public WebViewController {
public:
    using WebViewController::WebViewController;
    NavigationActionPolicy onNavigationResponse(const NavigationResponse& response) override {
        return engineDownloads ? NavigationActionPolicy::allow : WebViewController::onNavigationResponse(response);
    }
    bool engineDownloads = false;
};

struct Bench {
    std::unique_ptr<TestHttpsServer> server;
    BenchController* controller = nullptr;
    WebEngineView* view = nullptr;
    QByteArray received;
    bool loaded = false;

    std::optional<json> eval(const QString& expression) {
        return QCoro::waitFor(view->webPage()->evaluateJavascript(expression));
    }
    std::optional<json> waitForValue(const QString& expression, int timeoutMs) {
        std::optional<json> value;
        waitUntil([&] { return (value = eval(expression)).has_value(); }, timeoutMs);
        return value;
    }
};

Bench& bench() {
    static Bench instance;
    return instance;
}

void setUp() {
    Bench& b = bench();
    b.server = std::make_unique<TestHttpsServer>();
    b.server->routes().Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!doctype html><title>bench</title><p>bench</p>", "text/html");
    });
    b.server->routes().Get("/v1/items", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Access-Control-Allow-Origin", "https://app.lumora.test");
        res.set_header("Cache-Control", "no-store");
        res.set_content(R"({"items":[1,2,3],"name":"bench"})", "application/json");
    });
    b.server->start();

    static QTemporaryDir dataDir;
    QCoro::waitFor(WebViewHelper::init(Assets::scripts().ajaxHook + Assets::scripts().documentStart,
                                       QSizeF(1920, 1080), QStringLiteral("LumoraWebView/6.2.0 (Bench)"),
                                       dataDir.filePath(QStringLiteral("webview")), std::nullopt));
    WebViewCallbacks callbacks;
    callbacks.onWebViewLoadStop = [](const QString&) { bench().loaded = true; };
    callbacks.onWebViewDownloadFile = [](QByteArray bytes, std::optional<QString>,
                                         std::optional<QString>) -> QCoro::Task<> {
        bench().received = std::move(bytes);
        co_return;
    };
    // The cache policy's usual answer: a time limit, nothing stored.
    callbacks.onWebViewInterceptRequest = [](std::optional<WebViewInterceptRequest> request) {
        if (request && request->type == QStringLiteral("onRequest"))
            return std::optional(WebViewInterceptResponse{std::nullopt, std::nullopt, 8000});
        return std::optional<WebViewInterceptResponse>();
    };
    b.controller = new BenchController(callbacks);
    b.view = new WebEngineView(WebViewHelper::environment(), WebViewHelper::getBrowserSettings().webViewSettings,
                               WebViewHelper::userScripts(), b.controller);
    b.controller->setParent(b.view);
    b.controller->onWebViewCreated(b.view->webPage());
    b.view->resize(800, 600);
    b.view->show();
    b.view->webPage()->loadUrl(QUrl(QStringLiteral("https://app.lumora.test/page")));
    if (!waitUntil([] { return bench().loaded; }, 20000)) std::fprintf(stderr, "the bench page did not load\n");
    b.eval(QStringLiteral(
        "window.benchBlob = (function () { var bytes = new Uint8Array(%1);"
        " for (var i = 0; i < bytes.length; i += 4096) bytes[i] = i & 255;"
        " return URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'})); })(), true")
                .arg(kBlobBytes));
}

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

// Page to host bytes over the bridge (the page waits 1 s before reading the blob).
void BM_BlobDownloadToHost(benchmark::State& state) {
    Bench& b = bench();
    b.controller->engineDownloads = false;
    for (auto _ : state) {
        b.received.clear();
        resetPeak();
        const long before = peakKb();
        QElapsedTimer timer;
        timer.start();
        b.eval(QStringLiteral("(function () { var a = document.createElement('a'); a.href = window.benchBlob;"
                              " a.download = 'bench.bin'; document.body.appendChild(a); a.click(); })()"));
        if (!waitUntil([] { return !bench().received.isEmpty(); }, 120000)) {
            state.SkipWithError("no bytes arrived");
            return;
        }
        const double seconds = timer.elapsed() / 1000.0;
        state.counters["MB_per_s"] = kBlobBytes / 1048576.0 / seconds;
        state.counters["MB_per_s_without_1s_wait"] = kBlobBytes / 1048576.0 / (seconds - 1.0);
        state.counters["host_peak_added_MB"] = (peakKb() - before) / 1024.0;
        state.counters["bytes_ok"] = b.received.size() == kBlobBytes;
    }
}
BENCHMARK(BM_BlobDownloadToHost)->Iterations(1)->Unit(benchmark::kMillisecond);

// Anchor: the engine's own download of the same blob into a file.
void BM_BlobDownloadByEngine(benchmark::State& state) {
    Bench& b = bench();
    QTemporaryDir folder;
    QWebEngineProfile* profile = WebViewHelper::environment().profile();
    profile->setDownloadPath(folder.path());
    bool finished = false;
    auto connection = QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                                       [&](QWebEngineDownloadRequest* download) {
                                           QObject::connect(download, &QWebEngineDownloadRequest::isFinishedChanged,
                                                            [&, download] { finished = download->isFinished(); });
                                       });
    b.controller->engineDownloads = true;
    for (auto _ : state) {
        finished = false;
        resetPeak();
        const long before = peakKb();
        QElapsedTimer timer;
        timer.start();
        b.eval(QStringLiteral("(function () { var a = document.createElement('a'); a.href = window.benchBlob;"
                              " a.download = 'engine.bin'; document.body.appendChild(a); a.click(); })()"));
        if (!waitUntil([&] { return finished; }, 120000)) {
            state.SkipWithError("the engine's download did not finish");
            break;
        }
        const double seconds = timer.elapsed() / 1000.0;
        state.counters["MB_per_s"] = kBlobBytes / 1048576.0 / seconds;
        state.counters["host_peak_added_MB"] = (peakKb() - before) / 1024.0;
    }
    b.controller->engineDownloads = false;
    QObject::disconnect(connection);
}
BENCHMARK(BM_BlobDownloadByEngine)->Iterations(1)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
    WebEngineRuntime::registerUrlSchemes();
    QApplication app(argc, argv);
    if (!TestHttpsServer::available()) {
        std::fprintf(stderr, "bridge_bench runs inside scripts/sim-env (bench/bridge_bench.sh)\n");
        return 1;
    }
    Provisioning::load(QStringLiteral(LUMORA_SOURCE_DIR "/provisioning/local.json"));
    benchmark::Initialize(&argc, argv);
    setUp();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
