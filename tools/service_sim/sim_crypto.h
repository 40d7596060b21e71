#pragma once
// The support API's side of the report protection: AES-128-CBC with the key as
// its own IV, Base64 bodies, and the MD5 "X-Encrypt" signature.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sim {

struct CryptoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string base64Encode(std::string_view bytes);
// Strict: standard alphabet, "=" padding, no white space. Throws CryptoError.
std::string base64Decode(std::string_view text);

// Key: 16 bytes, also the IV. Throws CryptoError on a bad key, Base64 or padding.
std::string encryptToBase64(std::string_view plain, std::string_view key);
std::string decryptFromBase64(std::string_view base64, std::string_view key);

std::string md5Hex(std::string_view bytes);

// The digest the client must have put in "X-Encrypt" for this request.
std::string signatureDigest(std::string_view path, std::string_view method, std::string_view body,
                            std::string_view seconds, std::string_view appId, std::string_view key);

struct SignatureHeader {
    std::string seconds;
    std::string appId;
    std::string digest;
};
// "seconds,appId,digest"; throws CryptoError when the form is wrong.
SignatureHeader parseSignatureHeader(std::string_view header);

}  // namespace sim
