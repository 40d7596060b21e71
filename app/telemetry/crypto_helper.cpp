#include "telemetry/crypto_helper.h"

#include <QCryptographicHash>
#include <QUrl>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>

#include "base/clock.h"
#include "core/provisioning.h"

namespace {
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The key text is both the AES-128 key and the IV.
QByteArray keyBytes(const QString& key) {
    const QByteArray bytes = key.toUtf8();
    if (key.size() != 16 || bytes.size() != 16)
        throw std::runtime_error("The secret key length must equal 16");
    return bytes;
}

QByteArray run(bool encrypt, const QByteArray& input, const QString& key) {
    const QByteArray k = keyBytes(key);
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const auto* data = reinterpret_cast<const unsigned char*>(k.constData());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, data, data, encrypt ? 1 : 0) != 1)
        throw std::runtime_error("cannot set up the cipher");
    QByteArray output(input.size() + 16, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(input.constData()),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out + written, &last) != 1)
        throw std::runtime_error(encrypt ? "encryption failed" : "the cipher text does not decrypt");
    output.truncate(written + last);
    return output;
}

// Standard alphabet, "=" padding, length a multiple of 4, nothing else.
QByteArray strictBase64(const QString& text) {
    const auto fail = [] { throw std::runtime_error("the cipher text is not Base64"); };
    if (text.size() % 4 != 0) fail();
    const qsizetype padding = text.endsWith(QStringLiteral("==")) ? 2 : text.endsWith(u'=') ? 1 : 0;
    for (qsizetype i = 0; i < text.size() - padding; ++i) {
        const char16_t c = text[i].unicode();
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                        c == u'+' || c == u'/';
        if (!ok) fail();
    }
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) fail();
    return *decoded;
}
}  // namespace

const std::map<int, CryptoItem>& CryptoHelper::cryptoItems() {
    static const std::map<int, CryptoItem> items{
        {459, {Provisioning::text("/crypto/459/appId"), Provisioning::text("/crypto/459/secretKey")}},
        {460, {Provisioning::text("/crypto/460/appId"), Provisioning::text("/crypto/460/secretKey")}},
    };
    return items;
}

QString CryptoHelper::encrypt(const QString& plainText, const QString& key) {
    if (plainText.isEmpty()) return QString();
    return QString::fromLatin1(run(true, plainText.toUtf8(), key).toBase64());
}

QString CryptoHelper::decrypt(const QString& cipherText, const QString& key) {
    if (cipherText.isEmpty()) return QString();
    keyBytes(key);
    return QString::fromUtf8(run(false, strictBase64(cipherText), key));
}

QString CryptoHelper::signature(const QString& body, const QString& appId, const QString& key,
                                const QString& url, const QString& method) {
    const QString seconds = QString::number(Clock::instance().now().toMSecsSinceEpoch() / 1000);
    const QString path = QUrl(url).path(QUrl::FullyEncoded);
    const QString signedText = path + method.trimmed().toUpper() + body.trimmed() + seconds + appId + key;
    const QByteArray digest = QCryptographicHash::hash(signedText.toUtf8(), QCryptographicHash::Md5).toHex();
    return seconds + u',' + appId + u',' + QString::fromLatin1(digest);
}
