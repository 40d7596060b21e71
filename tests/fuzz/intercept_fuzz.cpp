// Interception records from the page: any bytes are decoded, and a record that
// decodes runs through the cache policy on a real store.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core/provisioning.h"
#include "offline_cache/http_cache_helper.h"
#include "offline_cache/cache_policy.h"
#include "offline_cache/webview_intercept_request.h"

namespace {
struct Setup {
    Setup() {
        static int argc = 1;
        static char name[] = "intercept_fuzz";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
        QCoro::waitFor(HttpCacheHelper::init(dir.path()));
    }
    QCoreApplication* app;
    QTemporaryDir dir;
    Replaceable<nlohmann::ordered_json, Provisioning>::ScopedValue provisioning{
        nlohmann::ordered_json{{"serviceDomains", {"lumora-cdn.test", "lumora-oss.test"}}}};
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size == 0) return 0;
    auto json = nlohmann::ordered_json::parse(data + 1, data + size, nullptr, false);
    if (json.is_discarded()) return 0;
    // An odd first byte lays the input's members over a record that decodes,
    // so the policy sees more than the rejections.
    if ((data[0] & 1) && json.is_object()) {
        nlohmann::ordered_json record{{"type", "onResponse"}, {"url", "https://lumora-api.test/a"},
                                      {"method", "GET"}, {"headers", nlohmann::ordered_json::object()}};
        for (const auto& [key, value] : json.items()) record[key] = value;
        json = std::move(record);
    }
    const auto request = WebViewInterceptRequest::fromJson(json);
    if (request) {
        // Every derived value must be computable for any record that decodes.
        (void)request->contentType();
        (void)request->userId();
        (void)request->responseText();
        (void)request->cacheable();
        if (WebViewInterceptRequest::fromJson(request->toJson()) != request) std::abort();
    }
    const auto answer = CachePolicy::onWebViewInterceptRequest(request);
    if (answer) (void)answer->toJson().dump();
    return 0;
}
