/*
 * Implements key checking and ECDSA P-256 verification with CNG. A shared provider handle is
 * opened once, and ImportPoint builds CNG's public key blob from the point and imports it.
 * VerifyP256 hashes the message itself with Sha256Bytes, since CNG verifies a digest, and passes
 * the raw 64-byte signature unchanged.
 */
#include "platform/signature.h"

#include "platform/handle.h"
#include "platform/sha256.h"
#include "platform/windows_header.h"

#include <bcrypt.h>

#include <cstdio>

namespace platform {
namespace {

constexpr NTSTATUS kInvalidSignature = static_cast<NTSTATUS>(0xC000A000L);  // STATUS_INVALID_SIGNATURE


std::string StatusText(NTSTATUS s) {
  char buf[32];
  // For example 0xC000A000 is written as "NTSTATUS 0xc000a000", 19 characters, well inside the
  // buffer.
  std::snprintf(buf, sizeof buf, "NTSTATUS 0x%08lx", static_cast<unsigned long>(s));
  return buf;
}

BCRYPT_ALG_HANDLE Provider() {
  static const BCryptAlg alg = [] {
    BCryptAlg h;
    if (BCryptOpenAlgorithmProvider(h.receive(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) < 0) h.reset();
    return h;
  }();
  return alg.get();
}

// CNG's public key blob: the header, then X and Y without the leading 0x04.
NTSTATUS ImportPoint(std::string_view point, BCryptKey& key) {
  // A malformed point gets a negative status, so callers treat it like a failed import.
  if (point.size() != 65 || point[0] != 4) return kInvalidSignature;
  BCRYPT_ALG_HANDLE alg = Provider();
  if (!alg) return static_cast<NTSTATUS>(0xC0000001L);  // STATUS_UNSUCCESSFUL
  std::string blob(sizeof(BCRYPT_ECCKEY_BLOB), '\0');
  auto* header = reinterpret_cast<BCRYPT_ECCKEY_BLOB*>(blob.data());
  header->dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
  // cbKey is the length of each coordinate; X then Y, 64 bytes in all, follow the header.
  header->cbKey = 32;
  blob.append(point.substr(1));
  return BCryptImportKeyPair(alg, nullptr, BCRYPT_ECCPUBLIC_BLOB, key.receive(),
                             reinterpret_cast<PUCHAR>(blob.data()), static_cast<ULONG>(blob.size()), 0);
}

}  // namespace

bool IsUsableP256Point(std::string_view point) {
  BCryptKey key;
  return ImportPoint(point, key) >= 0;
}

Status VerifyP256(const PublicKey& key, std::string_view message, std::string_view signature) {
  if (signature.size() != 64) return MakeError(ErrorCode::Signature, "bad signature (not 64 bytes)");
  BCryptKey handle;
  if (NTSTATUS s = ImportPoint(key.point, handle); s < 0)
    return MakeError(ErrorCode::Signature, "key " + key.id + " is not a usable P-256 key (" + StatusText(s) + ")");
  std::string digest = Sha256Bytes(message);
  if (digest.size() != 32) return MakeError(ErrorCode::Internal, "SHA-256 failed");
  // CNG takes the raw r || s form as it is.
  std::string sig(signature);
  // sig is a copy because this call takes non-const pointers; it is given the 32-byte digest, not
  // the message.
  NTSTATUS s = BCryptVerifySignature(handle.get(), nullptr, reinterpret_cast<PUCHAR>(digest.data()), 32,
                                     reinterpret_cast<PUCHAR>(sig.data()), 64, 0);
  // Only this status means the signature does not match; other failures carry their status text so
  // they can be told apart.
  if (s == kInvalidSignature) return MakeError(ErrorCode::Signature, "bad signature");
  if (s < 0) return MakeError(ErrorCode::Signature, "cannot verify the signature (" + StatusText(s) + ")");
  return Status::Ok();
}

}  // namespace platform
