// update-publish's signing side: key pairs, the signature file of what it publishes, and the
// check of a whole published tree. Formats: docs/signatures.md.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/signature.h"
#include "tools/publish/publish.h"

namespace publish {

// Whether this build can make keys and signatures (libcrypto, the Linux build); every build
// can check them.
extern const bool kCanSign;

// A P-256 private key read from a PEM file (PKCS#8 "PRIVATE KEY" or "EC PRIVATE KEY").
class Signer {
 public:
  static platform::ErrorOr<Signer> Load(const std::string& privateKeyPath);
  Signer(Signer&&) noexcept;
  ~Signer();
  // The raw 64-byte r || s ECDSA signature of SHA-256(message).
  platform::ErrorOr<std::string> Sign(std::string_view message) const;
  const platform::PublicKey& publicKey() const { return public_; }

  struct Key;

 private:
  Signer();
  std::unique_ptr<Key> key_;
  platform::PublicKey public_;
};

// Writes a new P-256 key pair: the private key as PKCS#8 PEM, created with mode 0600 (never
// readable by others, not even while it is written), the public key as a PEM "PUBLIC KEY".
// Neither file may exist already. The new key's id on success.
platform::ErrorOr<std::string> GenerateKeyPair(const std::string& privatePath, const std::string& publicPath);

// The text of the signature file for a description served as servedName, signed now (Unix
// seconds), expiring after expiresInDays when given. The signature is checked against the
// signer's public key before it is handed out.
platform::ErrorOr<std::string> SignDescription(const Signer& signer, std::string_view descriptionBytes,
                                               const std::string& servedName, int64_t now,
                                               std::optional<int64_t> expiresInDays);

// "update-publish keygen PRIVATE PUBLIC" and "update-publish verify TREE --keys FILE [--at TIME]"
// (args without the command word); the process exit code.
int RunKeygen(const std::vector<std::string>& args, const Console& console);
int RunVerify(const std::vector<std::string>& args, const Console& console);

}  // namespace publish
