// The page bridge as the page calls it: every host handler with arguments of
// any shape from a service page, and the page's answer to the local-storage
// functions. A handler answers JSON (null included) and never fails.
#include <QCoro/QCoroTask>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "fuzz_app.h"
#include "helpers/webview_controller.h"
#include "support/fake_web_view.h"

namespace {
using Json = nlohmann::ordered_json;

const QString kHandlers[] = {QStringLiteral("flutterDownloadBob"), QStringLiteral("flutterInterceptRequest"),
                             QStringLiteral("flutterOpenPrivacyAndSecurity")};

WebViewCallbacks callbacks() {
    WebViewCallbacks c;
    c.onWebViewDownloadFile = [](QByteArray, std::optional<QString>, std::optional<QString>) -> QCoro::Task<> {
        co_return;
    };
    c.onWebViewInterceptRequest = [](std::optional<WebViewInterceptRequest> request) {
        std::optional<WebViewInterceptResponse> answer;
        if (request && request->type == u"onError") {
            answer.emplace();
            answer->response = request->responseText().toStdString();
            answer->contentType = request->contentType();
        }
        return answer;
    };
    c.onWebViewOpenPrivacyAndSecurity = [](const QString&) {};
    return c;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzAppOnce("bridge_fuzz");
    if (size == 0) return 0;
    const Json arguments = Json::parse(data + 1, data + size, nullptr, false);
    if (arguments.is_discarded()) return 0;

    FakeWebView view;
    WebViewController controller(callbacks());
    controller.onWebViewCreated(&view);
    const unsigned pick = data[0] % 5;
    if (pick < 3) {
        const Json answer = view.call(kHandlers[pick], arguments);
        (void)answer.dump(-1, ' ', false, Json::error_handler_t::replace);
    } else {
        // The page's answer to reading or writing its local storage.
        view.result = arguments;
        if (pick == 3) (void)QCoro::waitFor(controller.getLocalStorages({QStringLiteral("passport_api_token")}));
        else (void)QCoro::waitFor(controller.setLocalStorages({}));
    }
    QCoreApplication::processEvents();
    return 0;
}
