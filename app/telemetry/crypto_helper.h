#pragma once
// Enciphers report bodies for the maker's support API (AES-128-CBC, the key's
// bytes as IV, Base64) and signs requests for its "X-Encrypt" header.

#include <QString>
#include <map>

struct CryptoItem {
    QString appId;
    QString secretKey;
};

class CryptoHelper {
public:
    // Products 459 and 460, read from provisioning.json at first use.
    static const std::map<int, CryptoItem>& cryptoItems();

    // "" for "" (whatever the key); throws for a key that is not 16 bytes.
    static QString encrypt(const QString& plainText, const QString& key);
    // "" for ""; throws for a bad key, malformed Base64 or bad padding.
    static QString decrypt(const QString& cipherText, const QString& key);
    // "seconds,appId,md5(path + method + trimmed body + seconds + appId + key)".
    static QString signature(const QString& body, const QString& appId, const QString& key,
                             const QString& url, const QString& method = QStringLiteral("POST"));
};
