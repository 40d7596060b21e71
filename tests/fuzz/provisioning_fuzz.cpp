// provisioning.json of any shape: a checked document whose every required
// text can be read, or a ProvisioningError that names the file.
#include <cstdint>
#include <cstdlib>

#include "core/provisioning.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        Replaceable<nlohmann::ordered_json, Provisioning>::ScopedValue document(
            Provisioning::parse(bytes, QStringLiteral("provisioning.json")));
        (void)Provisioning::text("/webHosts/mainland");
        (void)Provisioning::text("/crypto/459/secretKey");
        if (Provisioning::texts("/serviceDomains").size() != 2) std::abort();
    } catch (const ProvisioningError& e) {
        if (!QString::fromUtf8(e.what()).startsWith(QStringLiteral("provisioning.json: "))) std::abort();
    }
    return 0;
}
