// Cryptographic primitives of the OS (CNG on Windows, OpenSSL libcrypto on Linux) for the
// enciphered settings files. Byte strings in and out; false on any failure.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Bytes from the OS's cryptographic random source.
bool RandomBytes(size_t count, std::string& out);

// PBKDF2 with HMAC-SHA256 (RFC 8018).
bool Pbkdf2Sha256(const std::string& password, const std::string& salt, uint32_t iterations,
                  size_t length, std::string& out);

// HMAC-SHA256 (RFC 2104) of data with key: 32 bytes.
bool HmacSha256(const std::string& key, const std::string& data, std::string& out);

// AES-256 in CBC mode with PKCS#7 padding; key 32 bytes, iv 16 bytes. Decryption fails on a
// bad padding.
bool Aes256CbcEncrypt(const std::string& key, const std::string& iv, const std::string& plain,
                      std::string& out);
bool Aes256CbcDecrypt(const std::string& key, const std::string& iv, const std::string& cipher,
                      std::string& out);

// Equality of two byte strings in time that does not depend on where they differ.
bool ConstantTimeEqual(const std::string& a, const std::string& b);

}  // namespace platform
