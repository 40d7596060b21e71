// Payload encryption against an independent AES implementation's answers, and
// the request signature.
#include <QCryptographicHash>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "base/clock.h"
#include "telemetry/crypto_helper.h"

namespace {
const QString kKey = QStringLiteral("a1b2c3d4e5f60718");

struct CipherCase {
    const char* name;
    QString plain;
    QString key;
    QString cipher;  // expected Base64; empty means "only check the length"
    int base64Length;
};

class CryptoCipher : public testing::TestWithParam<CipherCase> {};

TEST_P(CryptoCipher, EnciphersAndDeciphers) {
    const auto& c = GetParam();
    const QString cipher = CryptoHelper::encrypt(c.plain, c.key);
    if (!c.cipher.isEmpty()) EXPECT_EQ(cipher, c.cipher);
    EXPECT_EQ(cipher.size(), c.base64Length);
    EXPECT_EQ(CryptoHelper::encrypt(c.plain, c.key), cipher) << "the IV is fixed";
    EXPECT_EQ(CryptoHelper::decrypt(cipher, c.key), c.plain);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CryptoCipher,
    testing::Values(
        // Known answers from `openssl enc -aes-128-cbc` with the key bytes as IV.
        CipherCase{"known_answer", QStringLiteral("hello"), kKey, QStringLiteral("goWtf9r/hFwRXQ+HiIYrvA=="), 24},
        CipherCase{"empty_any_key", QString(), QStringLiteral("short"), QString(), 0},
        CipherCase{"fifteen_bytes", QStringLiteral("123456789012345"), kKey, QString(), 24},
        CipherCase{"sixteen_bytes", QStringLiteral("1234567890123456"), kKey, QString(), 44},
        CipherCase{"non_ascii", QStringLiteral("Grüße, 你好 🌍 \"json\""), kKey, QString(), 44}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    bool encrypt;
    QString input;
    QString key;
    const char* message;
};

class CryptoFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(CryptoFailure, Throws) {
    const auto& c = GetParam();
    try {
        c.encrypt ? CryptoHelper::encrypt(c.input, c.key) : CryptoHelper::decrypt(c.input, c.key);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CryptoFailure,
    testing::Values(
        FailureCase{"encrypt_key_15", true, "x", "a1b2c3d4e5f6071", "The secret key length must equal 16"},
        FailureCase{"encrypt_key_17", true, "x", "a1b2c3d4e5f607189", "The secret key length must equal 16"},
        FailureCase{"decrypt_key_15", false, "goWtf9r/hFwRXQ+HiIYrvA==", "a1b2c3d4e5f6071",
                    "The secret key length must equal 16"},
        FailureCase{"encrypt_key_multibyte", true, "x", QStringLiteral("ä1b2c3d4e5f60718"),
                    "The secret key length must equal 16"},
        FailureCase{"no_padding", false, "goWtf9r/hFwRXQ+HiIYrvA", kKey, "the cipher text is not Base64"},
        FailureCase{"white_space", false, "goWtf9r/hFwRXQ+H iIYrvA=", kKey, "the cipher text is not Base64"},
        FailureCase{"url_alphabet", false, "goWtf9r_hFwRXQ-HiIYrvA==", kKey, "the cipher text is not Base64"},
        FailureCase{"html_page", false, "<html>error</html>!", kKey, "the cipher text is not Base64"},
        FailureCase{"bad_padding_block", false, "RmlaSNzg3UGig3MlJ0HZUw==", kKey,
                    "the cipher text does not decrypt"},
        FailureCase{"partial_block", false, "AAAA", kKey, "the cipher text does not decrypt"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CryptoHelper, EmptyCipherTextDecryptsToEmptyWhateverTheKey) {
    EXPECT_EQ(CryptoHelper::decrypt(QString(), QStringLiteral("k")), QString());
}

TEST(CryptoHelper, MalformedUtf8IsReplaced) {
    // The bytes 0xFF 0x41 enciphered with the key as IV.
    const QString cipher = QStringLiteral("mqoE+tgnrkQkGRot3SKjug==");
    EXPECT_EQ(CryptoHelper::decrypt(cipher, kKey), QStringLiteral("\uFFFDA"));
}

class CryptoSignature : public testing::Test {
protected:
    ScopedManualClock clock{QDateTime::fromMSecsSinceEpoch(1700000000999)};
    const QString url = QStringLiteral("https://gw.lumora-api.test/base/support/v2/client/collections");
};

TEST_F(CryptoSignature, MatchesTheServersDigest) {
    // md5("/base/support/v2/client/collections" "POST" "abc" "1700000000" "459" key), by Python's hashlib.
    EXPECT_EQ(CryptoHelper::signature(QStringLiteral("abc"), QStringLiteral("459"), kKey, url),
              QStringLiteral("1700000000,459,5d953163a447efe434f3d076e19454b1"));
}

TEST_F(CryptoSignature, IgnoresSurroundingWhiteSpaceQueryAndFragment) {
    const QString plain = CryptoHelper::signature(QStringLiteral("abc"), QStringLiteral("459"), kKey, url);
    EXPECT_EQ(CryptoHelper::signature(QStringLiteral(" \n\tabc \r\n"), QStringLiteral("459"), kKey, url), plain);
    EXPECT_EQ(CryptoHelper::signature(QStringLiteral("abc"), QStringLiteral("459"), kKey, url + "?a=1&b=2#top"),
              plain);
    EXPECT_EQ(CryptoHelper::signature(QStringLiteral("abc"), QStringLiteral("459"), kKey, url, QStringLiteral(" post ")),
              plain);
    EXPECT_NE(CryptoHelper::signature(QStringLiteral("abd"), QStringLiteral("459"), kKey, url), plain);
    EXPECT_NE(CryptoHelper::signature(QStringLiteral("abc"), QStringLiteral("459"), kKey, url + "/x"), plain);
}

TEST_F(CryptoSignature, HasThreeFieldsAndFollowsTheClock) {
    clock.advance(std::chrono::seconds(5));
    const QString value = CryptoHelper::signature(QStringLiteral("body"), QStringLiteral("abcdefghijk"), kKey, url);
    const auto match = QRegularExpression(QStringLiteral("^(\\d+),([a-z]{11}),([0-9a-f]{32})$")).match(value);
    ASSERT_TRUE(match.hasMatch()) << value.toStdString();
    EXPECT_EQ(match.captured(1), QStringLiteral("1700000005"));
}
}  // namespace
