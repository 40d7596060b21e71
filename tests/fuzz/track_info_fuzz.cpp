// Track-info values of any shape decode to a record or to nothing, never fail.
#include <cstdint>
#include <cstdlib>

#include "core/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    EventTrackingTrackInfo::fromBase64(QString::fromLatin1(bytes));
    if (const auto info = EventTrackingTrackInfo::fromBase64(QString::fromLatin1(bytes.toBase64()))) {
        // What decodes once must decode again from its own JSON form.
        if (!(EventTrackingTrackInfo::fromJson(info->toJson()) == *info)) std::abort();
    }
    return 0;
}
