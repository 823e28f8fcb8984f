/*
 * Implements the cipher functions on Windows CNG. Each call opens its own algorithm provider and
 * key or hash object through scoped handles that close them on return, so calls share no state.
 * AES sets the provider to CBC and lets CNG add or strip the block padding; HMAC and PBKDF2 both
 * open SHA-256 with the HMAC flag.
 */
#include "platform/windows_header.h"

#include <bcrypt.h>

#include "platform/cipher.h"
#include "platform/handle.h"

namespace platform {
namespace {

// NTSTATUS values of zero and above are success or information codes; negative values are errors.
bool Ok(NTSTATUS s) { return s >= 0; }
PUCHAR Bytes(const std::string& s) { return reinterpret_cast<PUCHAR>(const_cast<char*>(s.data())); }

BCryptAlg OpenHmacSha256() {
  BCryptAlg alg;
  // An empty handle on failure lets callers test the result with its bool operator.
  if (!Ok(BCryptOpenAlgorithmProvider(alg.receive(), BCRYPT_SHA256_ALGORITHM, nullptr,
                                      BCRYPT_ALG_HANDLE_HMAC_FLAG)))
    alg.reset();
  return alg;
}

bool Aes(bool encrypt, const std::string& key, const std::string& iv, const std::string& in, std::string& out) {
  out.clear();
  if (key.size() != 32 || iv.size() != 16) return false;
  BCryptAlg alg;
  if (!Ok(BCryptOpenAlgorithmProvider(alg.receive(), BCRYPT_AES_ALGORITHM, nullptr, 0))) return false;
  // The size given includes the terminating wide null of the mode name.
  if (!Ok(BCryptSetProperty(alg.get(), BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC)),
                            sizeof(BCRYPT_CHAIN_MODE_CBC), 0)))
    return false;
  BCryptKey k;
  if (!Ok(BCryptGenerateSymmetricKey(alg.get(), k.receive(), nullptr, 0, Bytes(key), static_cast<ULONG>(key.size()), 0)))
    return false;
  std::string ivCopy = iv;  // the call updates the IV in place
  // Room for one padding block beyond the input plus a spare block; e.g. 20 input bytes encrypt to
  // 32.
  std::string buf(in.size() + 32, '\0');
  ULONG n = 0;
  // BCRYPT_BLOCK_PADDING makes CNG add the padding on encryption and remove it on decryption; n
  // receives the bytes written.
  NTSTATUS s = encrypt ? BCryptEncrypt(k.get(), Bytes(in), static_cast<ULONG>(in.size()), nullptr, Bytes(ivCopy),
                                       static_cast<ULONG>(ivCopy.size()), Bytes(buf), static_cast<ULONG>(buf.size()),
                                       &n, BCRYPT_BLOCK_PADDING)
                       : BCryptDecrypt(k.get(), Bytes(in), static_cast<ULONG>(in.size()), nullptr, Bytes(ivCopy),
                                       static_cast<ULONG>(ivCopy.size()), Bytes(buf), static_cast<ULONG>(buf.size()),
                                       &n, BCRYPT_BLOCK_PADDING);
  if (!Ok(s)) return false;
  buf.resize(n);
  out = std::move(buf);
  return true;
}

}  // namespace

bool RandomBytes(size_t count, std::string& out) {
  out.assign(count, '\0');
  // A null algorithm handle with the system-preferred flag draws from the system's default
  // generator without opening a provider.
  return Ok(BCryptGenRandom(nullptr, Bytes(out), static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

bool Pbkdf2Sha256(const std::string& password, const std::string& salt, uint32_t iterations,
                  size_t length, std::string& out) {
  out.assign(length, '\0');
  // CNG's PBKDF2 takes an HMAC provider whose hash, here SHA-256, is the pseudo-random function.
  BCryptAlg alg = OpenHmacSha256();
  if (!alg) return false;
  return Ok(BCryptDeriveKeyPBKDF2(alg.get(), Bytes(password), static_cast<ULONG>(password.size()), Bytes(salt),
                                  static_cast<ULONG>(salt.size()), iterations, Bytes(out),
                                  static_cast<ULONG>(length), 0));
}

bool HmacSha256(const std::string& key, const std::string& data, std::string& out) {
  BCryptAlg alg = OpenHmacSha256();
  if (!alg) return false;
  BCryptHash h;
  if (!Ok(BCryptCreateHash(alg.get(), h.receive(), nullptr, 0, Bytes(key), static_cast<ULONG>(key.size()), 0)))
    return false;
  if (!Ok(BCryptHashData(h.get(), Bytes(data), static_cast<ULONG>(data.size()), 0))) return false;
  // SHA-256 output is 32 bytes, so out is sized before BCryptFinishHash writes into it.
  out.assign(32, '\0');
  return Ok(BCryptFinishHash(h.get(), Bytes(out), 32, 0));
}

bool Aes256CbcEncrypt(const std::string& key, const std::string& iv, const std::string& plain, std::string& out) {
  return Aes(true, key, iv, plain, out);
}

bool Aes256CbcDecrypt(const std::string& key, const std::string& iv, const std::string& cipher, std::string& out) {
  return Aes(false, key, iv, cipher, out);
}

bool ConstantTimeEqual(const std::string& a, const std::string& b) {
  // Unequal lengths return at once; for equal lengths the loop ORs every byte difference, so it
  // always runs the whole string.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace platform
