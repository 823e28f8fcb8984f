/*
 * Implements key checking and ECDSA P-256 verification with libcrypto's EVP interface. ImportPoint
 * turns a 65-byte uncompressed point into an EVP key and runs the public-key check;
 * IsUsableP256Point and VerifyP256 both go through it. VerifyP256 then rebuilds the raw r || s
 * signature as DER and lets EVP_DigestVerify hash the message with SHA-256 and check it.
 */
#include "platform/signature.h"

#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

namespace platform {
namespace {

// One deleter for every libcrypto type used here, so Owned<T> picks the matching free function by
// overload.
struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
  void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
  void operator()(BIGNUM* p) const { BN_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// libcrypto checks on import that the point lies on the curve.
Owned<EVP_PKEY> ImportPoint(std::string_view point) {
  // Only the uncompressed form is taken; any other size or first byte gives no key.
  if (point.size() != 65 || point[0] != 4) return nullptr;
  char group[] = "prime256v1";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<char*>(point.data()), point.size()),
      OSSL_PARAM_construct_end(),
  };
  Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* key = nullptr;
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params) != 1)
    return nullptr;
  // From here the key is owned, so the early return below frees it.
  Owned<EVP_PKEY> owned(key);
  // fromdata takes the point as given; the public-key check is what rejects a point off the curve.
  Owned<EVP_PKEY_CTX> check(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  if (!check || EVP_PKEY_public_check(check.get()) != 1) return nullptr;
  return owned;
}

}  // namespace

bool IsUsableP256Point(std::string_view point) { return ImportPoint(point) != nullptr; }

Status VerifyP256(const PublicKey& key, std::string_view message, std::string_view signature) {
  if (signature.size() != 64) return MakeError(ErrorCode::Signature, "bad signature (not 64 bytes)");
  Owned<EVP_PKEY> pkey = ImportPoint(key.point);
  if (!pkey) return MakeError(ErrorCode::Signature, "key " + key.id + " is not a usable P-256 key");
  // libcrypto takes the DER form of (r, s).
  Owned<ECDSA_SIG> sig(ECDSA_SIG_new());
  // r and s are read as unsigned big-endian numbers from the first and the second 32 bytes.
  Owned<BIGNUM> r(BN_bin2bn(Bytes(signature), 32, nullptr)), s(BN_bin2bn(Bytes(signature) + 32, 32, nullptr));
  if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r.get(), s.get()) != 1)
    return MakeError(ErrorCode::Internal, "out of memory");
  // ECDSA_SIG_set0 took ownership of r and s on success, so releasing them keeps them from being
  // freed twice; on its failure the return above left them owned here, and they were freed.
  r.release();
  s.release();
  unsigned char* der = nullptr;
  int derLen = i2d_ECDSA_SIG(sig.get(), &der);
  if (derLen <= 0) return MakeError(ErrorCode::Internal, "out of memory");
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> derOwned(der, [](unsigned char* p) { OPENSSL_free(p); });
  Owned<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) != 1)
    return MakeError(ErrorCode::Internal, "cannot start an ECDSA verification");
  // Any result but 1, whether a mismatch or an error inside libcrypto, is reported as a bad
  // signature.
  if (EVP_DigestVerify(ctx.get(), der, static_cast<size_t>(derLen), Bytes(message), message.size()) != 1)
    return MakeError(ErrorCode::Signature, "bad signature");
  return Status::Ok();
}

}  // namespace platform
