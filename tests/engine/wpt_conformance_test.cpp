// The request hook is invisible to the page: a selection of the
// web-platform-tests for fetch and XMLHttpRequest runs in a plain engine view
// and in a view with the program's scripts and bridge, the same pages from
// the same address in both, so that the hook routes their requests; the
// hooked view's host answers a failure from an earlier success, as the
// offline cache does. Nothing may pass plain and fail hooked.
//
// tests/wpt/serve.mjs serves the pages; tests/wpt/shim.js, put first into
// every page in both runs, makes the pages' addresses absolute and gives a
// bare fetch the method GET (the form the hook routes).
//
// Environment for a run by hand: LUMORA_WPT_FILTER (a pattern of page paths
// to run), LUMORA_WPT_VIEWS (views per run, 3 by default),
// LUMORA_WPT_PAGE_SCRIPT (a document-start script file to try instead of the
// built one; the ajax-hook library still comes first), LUMORA_WPT_ALL=1 (run
// the skipped pages too, to see whether their reasons still hold).
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QCoro/QCoroTask>
#include <iostream>
#include <map>
#include <numeric>
#include <memory>
#include <set>

#include "generated/assets/scripts.h"
#include "engine/web_engine_page.h"
#include "engine/web_engine_view.h"
#include "support/engine_harness.h"
#include "offline_cache/intercept_handler.h"
#include "web_shell/bridge_handlers.h"
#include "support/https_server.h"

using namespace std::chrono_literals;

namespace {
struct Reasoned {
    const char* pattern;  // a regular expression on the page path
    const char* reason;
};

// Pages not run at all.
const Reasoned kSkippedPages[] = {
    {R"(\.h2\.)", "needs HTTP/2 (the test server speaks HTTP/1.1): waits out the harness's limit in both runs"},
    {R"(worker)", "its requests run in a worker, where no page script is injected: nothing to compare, and the "
                  "timeout pages among them take 20 to 28 s each"},
    {R"(send-after-setting-document-domain)", "sets document.domain across frames: waits out the harness's limit in both runs"},
    {R"(/fetch/api/abort/keepalive\.html)", "waits out the harness's limit in both runs"},
    {R"(/fetch/api/redirect/redirect-keepalive\.any\.html)",
     "keepalive requests from a frame being unloaded: waits out the harness's long limit (120 s) in both runs"},
    {R"(idlharness)", "the IDL files and the IDL harness are not part of the copied selection"},
};

// Subtests that cannot pass with the hook, page and subtest patterns.
struct KnownRegression {
    const char* page;
    const char* subtest;
    const char* reason;
};
const std::vector<KnownRegression> kKnownRegressions = {
    {R"(/xhr/access-control-and-redirects-async-same-origin\.any\.html)",
     R"(^Request with credentials is redirected to a cross-origin response)",
     "the same address answered earlier, so the offline cache answers the refused redirect with the stored body, "
     "as it answers every failure of a routed request"},
};

enum TestStatus { PASS = 0, FAIL = 1, TIMEOUT = 2, NOTRUN = 3, PRECONDITION_FAILED = 4 };

struct Subtest {
    QString name;
    int status = -1;
    QString message;
};

struct PageResult {
    bool finished = false;  // the harness reported
    qint64 milliseconds = 0;
    QString harness;        // harness status and message, or why nothing came
    std::vector<Subtest> tests;
};

struct Page {
    QString path;
    bool longTimeout = false;
};

QString skipReason(const QString& path) {
    for (const auto& skip : kSkippedPages)
        if (QRegularExpression(QString::fromUtf8(skip.pattern)).match(path).hasMatch()) return skip.reason;
    return {};
}

const KnownRegression* known(const QString& page, const QString& subtest) {
    for (const auto& entry : kKnownRegressions)
        if (QRegularExpression(QString::fromUtf8(entry.page)).match(page).hasMatch() &&
            QRegularExpression(QString::fromUtf8(entry.subtest)).match(subtest).hasMatch())
            return &entry;
    return nullptr;
}

// The test server: tests/wpt/serve.mjs under Node, on port 443 (an address
// with a port never contains the API domain followed by "/"). The pages are
// on a web host of the service, the only pages whose bridge calls the host
// answers, in a folder named after the API domain, so that addresses relative
// to the page are routed by the hook.
class WptServer {
public:
    bool start() {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty()) {
            _error = QStringLiteral("node is not installed (scripts/setup installs it)");
            return false;
        }
        _process.setProgram(node);
        _process.setArguments({QStringLiteral(LUMORA_SOURCE_DIR "/tests/wpt/serve.mjs")});
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.setReadChannel(QProcess::StandardOutput);
        _process.start();
        QByteArray line;
        waitUntil(
            [&] {
                if (_process.state() == QProcess::NotRunning) return true;
                if (!_process.canReadLine()) return false;
                line = _process.readLine();
                return line.startsWith("ready ");
            },
            30s);
        if (!line.startsWith("ready ")) {
            _error = QStringLiteral("the test server did not start (its errors are above)");
            return false;
        }
        const QJsonObject ready = QJsonDocument::fromJson(line.mid(6)).object();
        _base = ready.value(QStringLiteral("base")).toString();
        for (const auto& page : ready.value(QStringLiteral("pages")).toArray())
            _pages.push_back({page[QStringLiteral("path")].toString(), page[QStringLiteral("long")].toBool()});
        return true;
    }
    ~WptServer() {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            if (!_process.waitForFinished(5000)) _process.kill();
            _process.waitForFinished(2000);
        }
    }
    // The address the page paths are relative to.
    const QString& base() const { return _base; }
    const std::vector<Page>& pages() const { return _pages; }
    const QString& error() const { return _error; }

private:
    QProcess _process;
    QString _base;
    QString _error;
    std::vector<Page> _pages;
};

// A page that answers the engine's dialogs itself instead of opening a
// window that waits for a person.
class QuietPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

// One view running one page at a time.
class Slot {
public:
    virtual ~Slot() = default;
    virtual QWebEnginePage* page() = 0;
    virtual void load(const QString& url) = 0;
    // A fresh view, for a page that stopped answering.
    virtual void renew(const QString& url) = 0;

    std::optional<std::size_t> current;
    QString url;
    qint64 started = 0;
    qint64 deadline = 0;
    int generation = 0;
    bool asking = false;
};

// The plain engine: its own profile, no program script, no bridge.
class PlainSlot : public Slot {
public:
    explicit PlainSlot(QWebEngineProfile* profile) : _profile(profile) { renew(QString()); }
    QWebEnginePage* page() override { return _page.get(); }
    void load(const QString& url) override { _page->load(QUrl(url)); }
    void renew(const QString& url) override {
        _view.reset();
        _page.reset();
        _page = std::make_unique<QuietPage>(_profile);
        _view = std::make_unique<QWebEngineView>();
        _view->setPage(_page.get());
        _view->resize(800, 600);
        _view->show();
        if (!url.isEmpty()) load(url);
    }

private:
    QWebEngineProfile* _profile;
    std::unique_ptr<QuietPage> _page;
    std::unique_ptr<QWebEngineView> _view;
};

// The program's view: its scripts, its bridge, a host that answers the
// bridge like the home page.
class HookedSlot : public Slot {
public:
    // `stored`: the answers kept so far, shared by the views as the program's store is.
    HookedSlot(const QString& url, std::function<void(const WebViewInterceptRequest&)> seen,
               std::shared_ptr<std::map<QString, WebViewInterceptRequest>> stored) {
        host.policy = [seen, stored](const WebViewInterceptRequest& request) -> std::optional<WebViewInterceptResponse> {
            seen(request);
            // The home page's answers: a time limit before the request; a
            // failure answered from what an earlier success left, as the
            // offline cache does.
            if (request.type == QStringLiteral("onResponse") && request.cacheable())
                (*stored)[request.url] = request;
            if (request.type == QStringLiteral("onError")) {
                const auto kept = stored->find(request.url);
                if (kept == stored->end()) return std::nullopt;
                return WebViewInterceptResponse{nlohmann::ordered_json(kept->second.responseText().toStdString()),
                                                kept->second.contentType(), std::nullopt};
            }
            if (request.type != QStringLiteral("onRequest")) return std::nullopt;
            WebViewInterceptResponse answer;
            answer.timeout = request.url.contains(QStringLiteral(".txt?")) ? 25000 : 8000;
            return answer;
        };
        renew(url);
        // MainView's way: the offline cache's handler asks this host. Every
        // hooked view answers alike, so the last one made may answer them all.
        InterceptHandler::registerBridgeHandler(
            [this](const std::optional<WebViewInterceptRequest>& request) { return host.onWebViewInterceptRequest(request); });
    }
    ~HookedSlot() override {
        delete _view;
        BridgeHandlers::remove(QStringLiteral("flutterInterceptRequest"));
    }
    QWebEnginePage* page() override { return _view->webPage(); }
    void load(const QString& url) override { _view->webPage()->load(QUrl(url)); }
    void renew(const QString& url) override {
        delete _view;
        _view = static_cast<WebEngineView*>(WebViewHelper::createWebView(host, nullptr, url));
        _view->resize(800, 600);
        _view->show();
    }

    HostRecorder host;

private:
    WebEngineView* _view = nullptr;
};

// Runs every page in one of the views; a page that reports nothing before
// its deadline is recorded as such and its view replaced.
class Runner {
public:
    Runner(const QString& origin, const std::vector<Page>& pages, std::vector<Slot*> viewList)
        : _origin(origin), _pages(pages), _views(std::move(viewList)), results(pages.size()) {}
    // Answers still on their way find the runner gone.
    ~Runner() { *_alive = false; }

    bool done() const { return _next >= _pages.size() && std::none_of(_views.begin(), _views.end(), [](Slot* s) {
                                   return s->current.has_value();
                               }); }

    void tick(qint64 now) {
        for (Slot* slot : _views) {
            if (!slot->current) {
                if (_next >= _pages.size()) continue;
                slot->current = _next++;
                slot->url = _origin + _pages[*slot->current].path;
                // The harness gives up after 20 s (120 s for a long test):
                // tests/wpt/report.js doubles its limits.
                slot->started = now;
                slot->deadline = now + (_pages[*slot->current].longTimeout ? 150000 : 45000);
                slot->asking = false;
                ++slot->generation;
                slot->load(slot->url);
                continue;
            }
            if (now > slot->deadline) {
                auto& result = results[*slot->current];
                result.harness = QStringLiteral("no report before the deadline");
                result.milliseconds = now - slot->started;
                slot->current.reset();
                slot->asking = false;
                ++slot->generation;
                slot->renew(_origin + QStringLiteral("/__wpt/blank.html"));
                continue;
            }
            if (slot->asking) continue;
            slot->asking = true;
            const int generation = slot->generation;
            slot->page()->runJavaScript(
                QStringLiteral("JSON.stringify(window.__wptResult || null)"), 0,
                [this, alive = _alive, slot, generation, now](const QVariant& value) {
                    if (!*alive || slot->generation != generation) return;
                    slot->asking = false;
                    const QJsonObject report = QJsonDocument::fromJson(value.toString().toUtf8()).object();
                    if (report.isEmpty()) return;
                    const QString reported = report[QStringLiteral("url")].toString().section(QLatin1Char('#'), 0, 0);
                    if (reported != slot->url.section(QLatin1Char('#'), 0, 0)) return;  // still the last document
                    auto& result = results[*slot->current];
                    result.finished = true;
                    result.milliseconds = now - slot->started;
                    result.harness = QStringLiteral("%1 %2")
                                         .arg(report[QStringLiteral("status")].toInt())
                                         .arg(report[QStringLiteral("message")].toString());
                    for (const auto& test : report[QStringLiteral("tests")].toArray())
                        result.tests.push_back({test[QStringLiteral("name")].toString(), test[QStringLiteral("status")].toInt(),
                                                test[QStringLiteral("message")].toString()});
                    slot->current.reset();
                    ++slot->generation;
                });
        }
    }

private:
    QString _origin;
    const std::vector<Page>& _pages;
    std::vector<Slot*> _views;
    std::size_t _next = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

public:
    std::vector<PageResult> results;
};

// Subtest names made unique within a page (a repeated name gets " #2").
std::map<QString, const Subtest*> byName(const PageResult& result) {
    std::map<QString, const Subtest*> out;
    for (const auto& test : result.tests) {
        QString name = test.name;
        for (int n = 2; out.count(name); ++n) name = test.name + QStringLiteral(" #%1").arg(n);
        out[name] = &test;
    }
    return out;
}

class WptConformanceTest : public testing::Test {
protected:
    void SetUp() override {
        if (!TestHttpsServer::available()) GTEST_SKIP() << "needs scripts/sim-env (LUMORA_SIM_CERT is unset)";
        const QString script = qEnvironmentVariable("LUMORA_WPT_PAGE_SCRIPT");
        if (script.isEmpty()) return EngineHarness::initOnce();
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << script.toStdString();
        static QTemporaryDir dataDir;
        QCoro::waitFor(WebViewHelper::init(Assets::scripts().ajaxHook + QString::fromUtf8(file.readAll()),
                                           QSizeF(1920, 1080), QStringLiteral("LumoraWebView/6.2.0 (Test) Lumora/1.0.0"),
                                           dataDir.filePath(QStringLiteral("webview")), std::nullopt));
    }
};

TEST_F(WptConformanceTest, NothingPassesPlainAndFailsHooked) {
    WptServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();

    const QRegularExpression filter(qEnvironmentVariable("LUMORA_WPT_FILTER", QStringLiteral(".")));
    std::vector<Page> pages;
    std::vector<std::pair<QString, QString>> skipped;
    for (const auto& page : server.pages()) {
        if (!filter.match(page.path).hasMatch()) continue;
        const QString reason = qEnvironmentVariableIsSet("LUMORA_WPT_ALL") ? QString() : skipReason(page.path);
        if (reason.isEmpty()) pages.push_back(page);
        else skipped.emplace_back(page.path, reason);
    }
    ASSERT_FALSE(pages.empty());
    // Long tests first, so that they do not end the run alone.
    std::stable_sort(pages.begin(), pages.end(), [](const Page& a, const Page& b) { return a.longTimeout > b.longTimeout; });

    const int views = qEnvironmentVariableIsSet("LUMORA_WPT_VIEWS") ? std::max(1, qEnvironmentVariableIntValue("LUMORA_WPT_VIEWS")) : 3;
    QWebEngineProfile plainProfile;  // off the record
    std::vector<std::unique_ptr<Slot>> plainViews, hookedViews;
    std::map<QString, int> routed;  // stage -> records the host received
    std::set<QString> routedPages;
    const QString blank = server.base() + QStringLiteral("/__wpt/blank.html");
    auto stored = std::make_shared<std::map<QString, WebViewInterceptRequest>>();
    for (int i = 0; i < views; ++i) {
        plainViews.push_back(std::make_unique<PlainSlot>(&plainProfile));
        hookedViews.push_back(std::make_unique<HookedSlot>(blank, [&](const WebViewInterceptRequest& request) {
            ++routed[request.initiator.value_or(QString()) + QLatin1Char(':') + request.type.value_or(QString())];
            routedPages.insert(request.url.section(QLatin1Char('?'), 0, 0));
        }, stored));
    }
    auto raw = [](auto& viewList) {
        std::vector<Slot*> out;
        for (auto& slot : viewList) out.push_back(slot.get());
        return out;
    };
    Runner plain(server.base(), pages, raw(plainViews));
    Runner hooked(server.base(), pages, raw(hookedViews));

    QElapsedTimer clock;
    clock.start();
    auto runBoth = [&](Runner& plainRun, Runner& hookedRun) {
        waitUntil(
            [&] {
                plainRun.tick(clock.elapsed());
                hookedRun.tick(clock.elapsed());
                for (auto& slot : hookedViews) static_cast<HookedSlot*>(slot.get())->host.intercepts.clear();
                return plainRun.done() && hookedRun.done();
            },
            30min, 20ms);
    };
    runBoth(plain, hooked);

    // A page with a regression runs twice more; what passes hooked in either
    // run depends on this machine's timing, not on the hook (it is listed).
    std::set<QString> flaky;
    auto regressed = [](const PageResult& p, const PageResult& h) {
        std::set<QString> names;
        const auto hookedTests = byName(h);
        for (const auto& [name, test] : byName(p)) {
            const auto other = hookedTests.find(name);
            if (test->status == PASS && (other == hookedTests.end() || other->second->status != PASS)) names.insert(name);
        }
        return names;
    };
    std::vector<Page> suspects;
    std::vector<std::size_t> suspectIndex;
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (!regressed(plain.results[i], hooked.results[i]).empty()) suspects.push_back(pages[i]), suspectIndex.push_back(i);
    std::map<std::size_t, std::set<QString>> confirmed;
    for (std::size_t k = 0; k < suspects.size(); ++k) confirmed[suspectIndex[k]] = regressed(plain.results[suspectIndex[k]], hooked.results[suspectIndex[k]]);
    for (int again = 0; again < 2 && !suspects.empty(); ++again) {
        Runner plainAgain(server.base(), suspects, raw(plainViews));
        Runner hookedAgain(server.base(), suspects, raw(hookedViews));
        runBoth(plainAgain, hookedAgain);
        for (std::size_t k = 0; k < suspects.size(); ++k) {
            auto& names = confirmed[suspectIndex[k]];
            const auto now = regressed(plainAgain.results[k], hookedAgain.results[k]);
            for (auto it = names.begin(); it != names.end();) {
                if (now.count(*it)) {
                    ++it;
                } else {
                    flaky.insert(suspects[k].path + QStringLiteral(" | ") + *it);
                    it = names.erase(it);
                }
            }
        }
    }
    const qint64 elapsed = clock.elapsed();

    // Compare.
    int subtests = 0, plainPasses = 0, hookedPasses = 0, unfinishedPlain = 0, unfinishedHooked = 0;
    QStringList regressions, knownSeen, unfinished, nothingPasses;
    std::set<const KnownRegression*> knownUsed;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto& p = plain.results[i];
        const auto& h = hooked.results[i];
        if (!p.finished) ++unfinishedPlain, unfinished << QStringLiteral("plain  %1: %2").arg(pages[i].path, p.harness);
        if (!h.finished) ++unfinishedHooked, unfinished << QStringLiteral("hooked %1: %2").arg(pages[i].path, h.harness);
        const auto hookedTests = byName(h);
        if (std::none_of(p.tests.begin(), p.tests.end(), [](const Subtest& t) { return t.status == PASS; }))
            nothingPasses << pages[i].path + QStringLiteral(" (harness %1)").arg(p.harness.trimmed()) +
                                 (p.tests.empty() ? QString() : QStringLiteral(": ") + p.tests.front().message.left(200));
        for (const auto& [name, test] : byName(p)) {
            ++subtests;
            const auto other = hookedTests.find(name);
            const bool plainPass = test->status == PASS;
            const bool hookedPass = other != hookedTests.end() && other->second->status == PASS;
            plainPasses += plainPass;
            hookedPasses += hookedPass;
            if (!plainPass || hookedPass) continue;
            if (flaky.count(pages[i].path + QStringLiteral(" | ") + name)) continue;
            const QString why = other == hookedTests.end() ? QStringLiteral("not reported (%1)").arg(h.harness)
                                                           : other->second->message.left(300);
            const QString line = QStringLiteral("%1 | %2 | %3").arg(pages[i].path, name, why);
            if (const auto* entry = known(pages[i].path, name)) {
                knownUsed.insert(entry);
                knownSeen << line;
            } else {
                regressions << line;
            }
        }
    }

    QString report;
    QTextStream out(&report);
    out << "pages run: " << pages.size() << " (skipped " << skipped.size() << "), views per run: " << views
        << ", time: " << elapsed / 1000.0 << " s\n"
        << "subtests: " << subtests << ", pass plain: " << plainPasses << ", pass hooked: " << hookedPasses << "\n"
        << "pages without a report: plain " << unfinishedPlain << ", hooked " << unfinishedHooked << "\n"
        << "records the host received:";
    for (const auto& [stage, count] : routed) out << " " << stage << "=" << count;
    out << " (addresses: " << routedPages.size() << ")\n";
    for (const auto& line : unfinished) out << "  no report: " << line << "\n";
    std::vector<std::size_t> slowest(pages.size());
    std::iota(slowest.begin(), slowest.end(), std::size_t(0));
    auto cost = [&](std::size_t i) { return std::max(plain.results[i].milliseconds, hooked.results[i].milliseconds); };
    std::sort(slowest.begin(), slowest.end(), [&](std::size_t a, std::size_t b) { return cost(a) > cost(b); });
    out << "slowest pages (plain / hooked seconds):\n";
    for (std::size_t k = 0; k < std::min<std::size_t>(12, slowest.size()); ++k)
        out << "  " << pages[slowest[k]].path << " " << plain.results[slowest[k]].milliseconds / 1000.0 << " / "
            << hooked.results[slowest[k]].milliseconds / 1000.0 << "\n";
    out << "pages with no subtest passing plain: " << nothingPasses.size() << "\n";
    for (const auto& line : nothingPasses) out << "  " << line << "\n";
    out << "regressions (pass plain, fail hooked): " << regressions.size() << "\n";
    for (const auto& line : regressions) out << "  " << line << "\n";
    out << "passed hooked when run again (timing): " << flaky.size() << "\n";
    for (const auto& line : flaky) out << "  " << line << "\n";
    out << "known regressions seen: " << knownSeen.size() << "\n";
    for (const auto& line : knownSeen) out << "  " << line << "\n";
    for (const auto& entry : kKnownRegressions)
        if (!knownUsed.count(&entry)) out << "  listed but passing now: " << entry.page << " | " << entry.subtest << "\n";
    for (const auto& [path, reason] : skipped) out << "  skipped " << path << ": " << reason << "\n";
    out.flush();
    std::cout << report.toStdString() << std::flush;
    QFile file(QStringLiteral(LUMORA_BINARY_DIR "/wpt_conformance_report.txt"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(report.toUtf8());

    // The comparison proves something only when the plain run passes tests
    // and the hook saw the requests.
    EXPECT_GT(plainPasses, 0);
    EXPECT_GT(routed[QStringLiteral("fetch:onRequest")], 0) << "no fetch was routed through the host";
    EXPECT_GT(routed[QStringLiteral("ajax:onRequest")], 0) << "no XMLHttpRequest was routed through the host";
    EXPECT_TRUE(regressions.isEmpty()) << regressions.size() << " subtests pass in the plain engine and fail with the hook:\n"
                                       << regressions.join(QLatin1Char('\n')).toStdString();
}
}  // namespace
