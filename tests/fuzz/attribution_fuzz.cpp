// Answers of the attribution request of any shape: the track info they carry
// or none, or a clear exception; a track info that is kept decodes or is
// refused the way the program does at the next start.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "core/config.h"
#include "telemetry/event_tracking_helper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArray contentType = (data[0] & 1) ? "application/json; charset=utf-8" : "text/plain";
    const QByteArray body(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    try {
        if (const auto trackInfo = EventTrackingHelper::trackInfoOfAnswer(contentType, body))
            (void)EventTrackingTrackInfo::fromBase64(*trackInfo);
    } catch (const std::exception&) {
    }
    return 0;
}
