// Key pairs and signatures with libcrypto: the Linux build of update-publish signs.
#include <fcntl.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fs.h"
#include "tools/publish/signing.h"

namespace publish {

// Set to true here, where libcrypto is linked. The Windows build sets it to false.
const bool kCanSign = true;

namespace {

using platform::ErrorCode;
using platform::MakeError;

// One deleter with an overload for each libcrypto type, so that Owned<T> frees each object with
// its matching free function.
struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
  void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

// Takes the oldest queued error for the message and clears the rest, so a later call starts with
// an empty queue.
std::string CryptoError() {
  unsigned long e = ERR_get_error();
  char buf[256] = "unknown libcrypto error";
  if (e) ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  return buf;
}

// Copies the contents of a memory BIO. A zero or negative length gives an empty string.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return std::string(data, n > 0 ? static_cast<size_t>(n) : 0);
}

// The public half as the client reads it: through the same PEM parser, so the id is the one a
// client computes.
platform::ErrorOr<platform::PublicKey> PublicHalf(EVP_PKEY* key) {
  Owned<BIO> bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1) return MakeError(ErrorCode::Internal, CryptoError());
  return platform::ParsePublicKeyPem(BioText(bio.get()));
}

// An encrypted key would make libcrypto prompt on the terminal; update-publish takes none.
int NoPassword(char*, int, int, void*) { return 0; }

// Sign packs r and s into 32 bytes each, which needs a P-256 key. libcrypto names that group
// "prime256v1".
bool IsP256(EVP_PKEY* key) {
  char group[64] = "";
  size_t len = 0;
  return EVP_PKEY_is_a(key, "EC") &&
         EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &len) == 1 &&
         std::strcmp(group, "prime256v1") == 0;
}

// Creates path for writing with the given mode; fails when it exists. The mode is set by the
// creating call itself, so the file is never open to others in between.
platform::Status WriteNewFile(const std::string& path, const std::string& bytes, mode_t mode) {
  std::string native = platform::NativePath(path);
  // O_EXCL makes creation fail when the path exists, even if it appeared after the PathExists
  // checks. O_NOFOLLOW refuses a symbolic link as the last component. The umask can only narrow
  // the mode.
  int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return MakeError(ErrorCode::FileSystem, "cannot create " + path + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried. A zero-byte write leaves done short, and the file is then
    // reported as failed.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // fsync runs before close, and close is always called. Its result is combined, so a failure at
  // either step removes the file.
  bool ok = done == bytes.size() && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(native.c_str());
    return MakeError(ErrorCode::FileSystem, "cannot write " + path + ": " + std::strerror(errno));
  }
  return platform::Status::Ok();
}

}  // namespace

struct Signer::Key {
  Owned<EVP_PKEY> pkey;
};

Signer::Signer() = default;
Signer::Signer(Signer&&) noexcept = default;
Signer::~Signer() = default;

// Reads the file, parses an unencrypted PEM key, requires P-256 and derives the public half. A
// Signer is built only after all of these succeed.
platform::ErrorOr<Signer> Signer::Load(const std::string& privateKeyPath) {
  std::string pem;
  if (!platform::ReadWholeFile(privateKeyPath, pem))
    return MakeError(ErrorCode::FileSystem, "cannot read the private key " + privateKeyPath);
  Owned<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Owned<EVP_PKEY> pkey(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassword, nullptr) : nullptr);
  if (!pkey) {
    // Clears the parser's queued errors so that they do not surface in a later CryptoError.
    ERR_clear_error();
    return MakeError(ErrorCode::Signature, privateKeyPath + " holds no unencrypted PEM private key");
  }
  if (!IsP256(pkey.get())) return MakeError(ErrorCode::Signature, privateKeyPath + " is not a P-256 key");
  UPD_TRY_ASSIGN(platform::PublicKey pub, PublicHalf(pkey.get()));
  Signer s;
  s.key_ = std::make_unique<Key>();
  s.key_->pkey = std::move(pkey);
  s.public_ = std::move(pub);
  return s;
}

// key_ must be set, as Load does. The first EVP_DigestSign call, with a null buffer, gives the
// longest DER length. The second writes the signature and sets derLen to its real length, at most
// 72 bytes for P-256.
platform::ErrorOr<std::string> Signer::Sign(std::string_view message) const {
  Owned<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
  size_t derLen = 0;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_->pkey.get()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &derLen, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1)
    return MakeError(ErrorCode::Internal, "cannot sign: " + CryptoError());
  std::string der(derLen, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(der.data()), &derLen,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
    return MakeError(ErrorCode::Internal, "cannot sign: " + CryptoError());
  // libcrypto gives the DER SEQUENCE { r, s }; the signature file holds r || s, 32 bytes each.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  Owned<ECDSA_SIG> sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(derLen)));
  if (!sig) return MakeError(ErrorCode::Internal, "cannot read the signature: " + CryptoError());
  // BN_bn2binpad left-pads with zeros, so a 31-byte r is written as one zero byte followed by its
  // 31 bytes. A value longer than 32 bytes returns -1.
  std::string raw(64, '\0');
  auto* out = reinterpret_cast<unsigned char*>(raw.data());
  if (BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), out, 32) != 32 ||
      BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), out + 32, 32) != 32)
    return MakeError(ErrorCode::Internal, "a signature value longer than 32 bytes");
  return raw;
}

// Both paths are checked before anything is made. Both PEM texts are built in memory before any
// file is written. The private key gets mode 0600 and the public key 0644. The id returned is the
// one ParsePublicKeyPem computes.
platform::ErrorOr<std::string> GenerateKeyPair(const std::string& privatePath, const std::string& publicPath) {
  if (platform::PathExists(privatePath)) return MakeError(ErrorCode::FileSystem, privatePath + " exists already; it is left as it is");
  if (platform::PathExists(publicPath)) return MakeError(ErrorCode::FileSystem, publicPath + " exists already; it is left as it is");
  Owned<EVP_PKEY> key(EVP_EC_gen("prime256v1"));
  if (!key) return MakeError(ErrorCode::Internal, "cannot make a key: " + CryptoError());
  Owned<BIO> priv(BIO_new(BIO_s_mem()));
  // With no cipher the private key is written unencrypted, which is the only form Load accepts.
  if (!priv || PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return MakeError(ErrorCode::Internal, "cannot write the private key: " + CryptoError());
  UPD_TRY_ASSIGN(platform::PublicKey pub, PublicHalf(key.get()));
  Owned<BIO> pubPem(BIO_new(BIO_s_mem()));
  if (!pubPem || PEM_write_bio_PUBKEY(pubPem.get(), key.get()) != 1)
    return MakeError(ErrorCode::Internal, "cannot write the public key: " + CryptoError());
  UPD_TRY(WriteNewFile(privatePath, BioText(priv.get()), 0600));
  // If the public file cannot be written, the private file is unlinked, so a failed run leaves
  // neither file behind.
  if (auto written = WriteNewFile(publicPath, BioText(pubPem.get()), 0644); !written.ok()) {
    // A private key without its public half is of no use to anyone: take it back.
    ::unlink(platform::NativePath(privatePath).c_str());
    return written.release_error();
  }
  return pub.id;
}

}  // namespace publish
