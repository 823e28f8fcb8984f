// ECDSA signatures over P-256 with SHA-256, checked with the platform's crypto (CNG on Windows,
// libcrypto on Linux). Public keys come as PEM "PUBLIC KEY" blocks (SubjectPublicKeyInfo of an
// id-ecPublicKey on prime256v1); the PEM and DER framing is read here, the same on every OS,
// so that a key file means the same thing to every build.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace platform {

struct PublicKey {
  // The uncompressed point: 0x04, X (32 bytes), Y (32 bytes).
  std::string point;
  // KeyIdOf(point): names the key in a signature file.
  std::string id;
};

// The key id: the lower-case hexadecimal of the first 8 bytes of the SHA-256 of the 65-byte
// uncompressed point (16 digits). Derived from the key itself, so no one assigns ids by hand
// and two different keys get the same id only by a 2^-64 chance.
std::string KeyIdOf(std::string_view point);

// Every "PUBLIC KEY" block of the text, in order; text around the blocks (comments) is
// ignored, a key given twice is kept once. A Signature error when there is no block, a block
// of another kind (a private key put in by mistake), bad Base64, or a key that is not a valid
// P-256 public key.
ErrorOr<std::vector<PublicKey>> ParsePublicKeysPem(std::string_view pemText);
// Exactly one "PUBLIC KEY" block.
ErrorOr<PublicKey> ParsePublicKeyPem(std::string_view pemText);

// The DER SubjectPublicKeyInfo of a P-256 public key, and the key from it.
ErrorOr<PublicKey> ParsePublicKeyDer(std::string_view der);

// Checks that signature, the raw 64 bytes r || s (each big-endian, 32 bytes), is the key's
// ECDSA signature of SHA-256(message). A Signature error "bad signature" when it is not.
Status VerifyP256(const PublicKey& key, std::string_view message, std::string_view signature);

// Whether the OS's crypto takes the 65-byte uncompressed point as a P-256 public key.
bool IsUsableP256Point(std::string_view point);

}  // namespace platform
