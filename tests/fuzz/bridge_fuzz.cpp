// The page bridge as the page calls it: every host handler with argument text
// of any shape from a service page, through the bridge object the page talks
// to, and the page's answer to the local-storage functions. Every call
// answers {"result": ...} or {"error": ...}; nothing escapes the bridge.
#include <QCoro/QCoroTask>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/async.h"
#include "fuzz_app.h"
#include "offline_cache/intercept_handler.h"
#include "web_shell/webview_controller.h"
#include "engine/web_bridge.h"
#include "support/fake_web_view.h"

namespace {
using Json = nlohmann::ordered_json;

const QString kHandlers[] = {QStringLiteral("flutterDownloadBob"), QStringLiteral("flutterInterceptRequest"),
                             QStringLiteral("flutterOpenPrivacyAndSecurity")};

// The home page's side: downloads and the privacy page do nothing.
struct Home : WebViewCallbacks {};

// The offline cache's handler, whose policy answers a failed request with
// its own body.
std::optional<WebViewInterceptResponse> answerErrors(const std::optional<WebViewInterceptRequest>& request) {
    std::optional<WebViewInterceptResponse> answer;
    if (request && request->type == u"onError") {
        answer.emplace();
        answer->response = request->responseText().toStdString();
        answer->contentType = request->contentType();
    }
    return answer;
}

// The view, the controller and the bridge are made once per process: they
// keep nothing of a call but what the view records, which each input clears
// when it is done.
struct Setup {
    Setup() {
        InterceptHandler::registerBridgeHandler(answerErrors);
        controller.onWebViewCreated(&view);
        for (const auto& [name, handler] : view.handlers) bridge.addHandler(name, handler);
    }
    FakeWebView view;
    Home home;
    WebViewController controller{&home};
    WebBridge bridge{[] { return QUrl(QStringLiteral("https://app.lumora.test/app/recents")); }};
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzAppOnce("bridge_fuzz");
    // A handler's error is the page's rejected promise, not a finding.
    static const bool quiet = (Async::setUncaughtErrorHook([](std::exception_ptr) {}), true);
    (void)quiet;
    if (size == 0) return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    static Setup setup;
    FakeWebView& view = setup.view;
    WebViewController& controller = setup.controller;
    const unsigned pick = data[0] % 5;
    if (pick < 3) {
        const Json answer = Json::parse(setup.bridge.callHandler(kHandlers[pick], text).toStdString());
        if (!answer.is_object() || answer.size() != 1 || !(answer.contains("result") || answer.contains("error")))
            std::abort();
    } else {
        // The page's answer to reading or writing its local storage.
        const Json arguments = Json::parse(text.toStdString(), nullptr, false);
        if (arguments.is_discarded()) return 0;
        view.result = arguments;
        // An answer of the wrong shape fails the call with an error the
        // caller handles.
        try {
            if (pick == 3) (void)Async::waitFor(controller.getLocalStorages({QStringLiteral("passport_api_token")}));
            else (void)Async::waitFor(controller.setLocalStorages({}));
        } catch (const std::exception&) {
        }
    }
    QCoreApplication::processEvents();
    // What the view recorded goes with the input: an input that keeps more
    // than it frees makes libFuzzer look for a leak and run it twice.
    view.sources = {};
    view.result.reset();
    return 0;
}
