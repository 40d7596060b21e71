// The installation report's answer, deciphered as the program does: any text
// gives plain text or a clear exception; what is enciphered deciphers back.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "telemetry/crypto_helper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString key = QStringLiteral("0123456789abcdef");
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        (void)CryptoHelper::decrypt(text, key);
    } catch (const std::exception&) {
    }
    if (CryptoHelper::decrypt(CryptoHelper::encrypt(text, key), key) != text) std::abort();
    return 0;
}
