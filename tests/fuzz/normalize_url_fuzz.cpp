// Addresses of any shape, as a page may hand them to the bridge: a clear
// error or a normal form that normalises to itself.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "core/web_addresses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString url = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString normal;
    try {
        normal = WebAddresses::normalizeUrl(url);
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (WebAddresses::normalizeUrl(normal) != normal) std::abort();
    return 0;
}
