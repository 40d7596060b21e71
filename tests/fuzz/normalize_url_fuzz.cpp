// Addresses of any shape, as a page may hand them to the bridge: a clear
// error or a normal form that normalises to itself.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "helpers/webview_helper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString url = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString normal;
    try {
        normal = WebViewHelper::normalizeUrl(url);
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (WebViewHelper::normalizeUrl(normal) != normal) std::abort();
    return 0;
}
