/*
 * Implements the cipher functions on OpenSSL libcrypto. Encryption and decryption share one helper
 * that sets up an AES-256-CBC context per call; random bytes, PBKDF2, HMAC and comparison each
 * wrap a single library call. Every function first clears or sizes out, and reports success only
 * when the library call does.
 */
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

#include "platform/cipher.h"

namespace platform {
namespace {

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Lets unique_ptr free the cipher context on every return path of Aes.
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

bool Aes(bool encrypt, const std::string& key, const std::string& iv, const std::string& in, std::string& out) {
  out.clear();
  if (key.size() != 32 || iv.size() != 16) return false;
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, Bytes(key), Bytes(iv), encrypt ? 1 : 0) != 1)
    return false;
  // Padding adds at most one 16-byte block on encryption and never grows the data on decryption,
  // so 32 spare bytes hold any output; e.g. 20 input bytes encrypt to 32.
  std::string buf(in.size() + 32, '\0');
  int n1 = 0, n2 = 0;
  auto* o = reinterpret_cast<unsigned char*>(buf.data());
  if (EVP_CipherUpdate(ctx.get(), o, &n1, Bytes(in), static_cast<int>(in.size())) != 1) return false;
  // Writes the last padded block, or on decryption checks and strips the padding; a bad padding
  // fails here.
  if (EVP_CipherFinal_ex(ctx.get(), o + n1, &n2) != 1) return false;
  buf.resize(static_cast<size_t>(n1 + n2));
  out = std::move(buf);
  return true;
}

}  // namespace

bool RandomBytes(size_t count, std::string& out) {
  out.assign(count, '\0');
  return RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) == 1;
}

bool Pbkdf2Sha256(const std::string& password, const std::string& salt, uint32_t iterations,
                  size_t length, std::string& out) {
  out.assign(length, '\0');
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), Bytes(salt),
                           static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                           static_cast<int>(length), reinterpret_cast<unsigned char*>(out.data())) == 1;
}

bool HmacSha256(const std::string& key, const std::string& data, std::string& out) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), Bytes(data), data.size(), mac, &n)) return false;
  out.assign(reinterpret_cast<char*>(mac), n);
  // Success needs exactly 32 bytes, the SHA-256 digest size.
  return n == 32;
}

bool Aes256CbcEncrypt(const std::string& key, const std::string& iv, const std::string& plain, std::string& out) {
  return Aes(true, key, iv, plain, out);
}

bool Aes256CbcDecrypt(const std::string& key, const std::string& iv, const std::string& cipher, std::string& out) {
  return Aes(false, key, iv, cipher, out);
}

bool ConstantTimeEqual(const std::string& a, const std::string& b) {
  // Lengths are compared first; only equal-length contents go through the timing-independent
  // comparison.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace platform
