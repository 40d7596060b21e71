// Answers of the account API of any shape: the envelope, then the user
// records under "data", as the account client reads them. A clear exception
// or records whose written forms decode to the same records.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "account/http_response_model.h"
#include "account/user_id.h"
#include "account/user_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the content type the answer claims.
    static const QByteArray kTypes[] = {"application/json", "application/json; charset=utf-8", "text/html",
                                        "APPLICATION/JSON"};
    const QByteArray contentType = kTypes[data[0] % 4];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    try {
        const auto envelope = HttpResponseModel::fromBody(contentType, body);
        if (!envelope) return 0;
        if (HttpResponseModel::fromJson(envelope->toJson()).toJson() != envelope->toJson()) std::abort();
        if (!envelope->data || !envelope->data->is_object()) return 0;
        const auto& record = *envelope->data;
        try {
            const UserBasicModel basic = UserBasicModel::fromJson(record);
            if (UserBasicModel::fromJson(basic.toJson()).toJson() != basic.toJson()) std::abort();
            if (basic.apiToken) (void)userIdFromToken(*basic.apiToken);
        } catch (const std::exception&) {
        }
        const UserBusinessModel business(record);
        if (business.toJson() != record) std::abort();
        (void)business.toJsonString();
    } catch (const std::exception&) {
    }
    return 0;
}
