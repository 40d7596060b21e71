/*
 * Turns report text into what travels over the network and back: outgoing text is enciphered and
 * then written as Base64, and incoming text takes the same steps in reverse. The signature half
 * joins the parts of a request into one text and hashes it, and it also splits and checks the
 * header that carries the digest. The functions share no state, so the order of calls is free, and
 * problems they detect are thrown as CryptoError.
 */
#include "sim_crypto.h"

#include <openssl/evp.h>

#include <array>
#include <cctype>
#include <memory>

namespace sim {
namespace {
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::string runCipher(std::string_view input, std::string_view key, bool encrypt) {
    // OpenSSL gets a bare pointer and reads 16 bytes from it, once for the key and once for the
    // IV, so a shorter key would be read past its end.
    if (key.size() != 16) throw CryptoError("the key must be 16 bytes");
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, k, encrypt ? 1 : 0) != 1)
        throw CryptoError("cipher set-up failed");
    // Padding adds 1 to 16 bytes, so one extra block is enough: 5 bytes become 16, and 16 become
    // 32.
    std::string out(input.size() + 16, '\0');
    int written = 0;
    int last = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // The final call writes behind what the update wrote; when deciphering, it is the step that
    // fails on wrong padding.
    if (EVP_CipherUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), o + written, &last) != 1)
        throw CryptoError(encrypt ? "encryption failed" : "bad cipher text or padding");
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}
}  // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    // Three bytes become four characters, rounded up: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Missing bytes count as zero. "Hi" gives n = 0x486900, so indexes 18, 6 and 36 and then
        // "=", which is "SGk=".
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

std::string base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) throw CryptoError("Base64 length is not a multiple of 4");
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t n = 0;
        int padding = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            const bool last = i + 4 == text.size();
            // "=" is taken only in the last group, in fourth place or in third place with another
            // "=" behind it. Elsewhere it falls through to the alphabet search and is refused.
            if (c == '=' && last && j >= 2 && (j == 3 || text[i + 3] == '=')) {
                ++padding;
                n <<= 6;
                continue;
            }
            const auto pos = kAlphabet.find(c);
            if (pos == std::string_view::npos || padding) throw CryptoError("invalid Base64 text");
            n = (n << 6) | static_cast<std::uint32_t>(pos);
        }
        out += static_cast<char>((n >> 16) & 255);
        // Each "=" drops one byte: "SGk=" gives n = 0x486900 and, with one "=", only "Hi".
        if (padding < 2) out += static_cast<char>((n >> 8) & 255);
        if (padding < 1) out += static_cast<char>(n & 255);
    }
    return out;
}

std::string encryptToBase64(std::string_view plain, std::string_view key) {
    return base64Encode(runCipher(plain, key, true));
}

std::string decryptFromBase64(std::string_view base64, std::string_view key) {
    return runCipher(base64Decode(base64), key, false);
}

std::string md5Hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_md5(), nullptr) != 1)
        throw CryptoError("MD5 failed");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

std::string signatureDigest(std::string_view path, std::string_view method, std::string_view body,
                            std::string_view seconds, std::string_view appId, std::string_view key) {
    // isspace is undefined for negative values, hence the cast. Trimming moves the view only, so
    // white space around the body does not affect the digest.
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!body.empty() && isSpace(body.front())) body.remove_prefix(1);
    while (!body.empty() && isSpace(body.back())) body.remove_suffix(1);
    std::string text;
    // There are no separators, so both sides must join the parts in exactly this order.
    text.append(path).append(method).append(body).append(seconds).append(appId).append(key);
    return md5Hex(text);
}

SignatureHeader parseSignatureHeader(std::string_view header) {
    const auto first = header.find(',');
    const auto second = first == std::string_view::npos ? first : header.find(',', first + 1);
    // Exactly two commas may occur; with fewer, second is npos, and with more, the last search
    // finds one.
    if (second == std::string_view::npos || header.find(',', second + 1) != std::string_view::npos)
        throw CryptoError("X-Encrypt must have three comma-separated fields");
    SignatureHeader parts{std::string(header.substr(0, first)),
                          std::string(header.substr(first + 1, second - first - 1)),
                          std::string(header.substr(second + 1))};
    if (parts.seconds.empty() || parts.seconds.find_first_not_of("0123456789") != std::string::npos)
        throw CryptoError("X-Encrypt seconds are not decimal");
    if (parts.digest.size() != 32 || parts.digest.find_first_not_of("0123456789abcdef") != std::string::npos)
        throw CryptoError("X-Encrypt digest is not 32 lower-case hexadecimal digits");
    return parts;
}

}  // namespace sim
