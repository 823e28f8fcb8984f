// Detached signatures of the release description "UpdateConfig.ini" and the component list
// "config.ini": the signature file beside each ("UpdateConfig.ini.sig", "config.ini.sig"), the
// message it signs and its check against the trusted keys of "UpdateKeys.pem".
// The formats: docs/signatures.md.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/signature.h"

namespace description {

inline constexpr std::string_view kSignatureSuffix = ".sig";
inline constexpr std::string_view kTrustedKeysFileName = "UpdateKeys.pem";
// Larger texts are refused unread: a signature file is a few hundred bytes, a key file a few
// keys.
inline constexpr size_t kMaxSignatureFileSize = 4096;
inline constexpr size_t kMaxKeyFileSize = 64 << 10;

// What a signature says about the description, all of it signed.
struct SignatureFields {
  std::string file;                  // where the description is served: "TYPE/NAME", "5/config.ini"
  std::string keyId;                 // platform::KeyIdOf of the signing key
  int64_t signedAt = 0;              // Unix seconds (UTC)
  std::optional<int64_t> expiresAt;  // Unix seconds (UTC); none: the signature never expires
};

struct SignatureFile {
  SignatureFields fields;
  std::string signature;  // raw r || s, 64 bytes
};

// The signature file's path: the description's path with ".sig" added.
std::string SignaturePath(const std::string& descriptionPath);
// The "file" value for a description of an update type: "1/UpdateConfig.ini".
std::string ServedName(int32_t updateType, std::string_view descriptionName);

// Reads a signature file strictly: the format line, the fields in their order, each once,
// nothing else. A Signature error "malformed signature file: …" for anything else.
platform::ErrorOr<SignatureFile> ParseSignatureFile(std::string_view text);
// The text ParseSignatureFile reads back as the same fields ("\n" line ends).
std::string FormatSignatureFile(const SignatureFile& file);

// The bytes that are signed: the format line and the fields, one a line in a fixed order, an
// empty line, then the description's bytes exactly as served.
std::string SignedMessage(const SignatureFields& fields, std::string_view descriptionBytes);

// "2026-12-16T04:00:00Z" and back; ParseUtcTime takes exactly that form, years 1970 to 9999.
std::string FormatUtcTime(int64_t unixSeconds);
std::optional<int64_t> ParseUtcTime(std::string_view text);

class TrustedKeys {
 public:
  TrustedKeys() = default;
  explicit TrustedKeys(std::vector<platform::PublicKey> keys) : keys_(std::move(keys)) {}
  // The key with this id, or nullptr.
  const platform::PublicKey* Find(std::string_view keyId) const;
  const std::vector<platform::PublicKey>& keys() const { return keys_; }

 private:
  std::vector<platform::PublicKey> keys_;
};

// The keys of a key file ("UpdateKeys.pem": one or more PEM public keys). A Signature error
// "unreadable key file PATH: …" when it cannot be read, is too large or holds no usable key.
platform::ErrorOr<TrustedKeys> LoadTrustedKeys(const std::string& path);

// The error for a description served without its signature file.
platform::Error MissingSignature(std::string_view servedName);

// Checks a description against its signature file. servedName is where the caller fetched
// the description from (ServedName), so that a genuine list of one update type cannot stand in
// for another's. Signature errors, each reason starting with what went wrong:
//   "malformed signature file: …"  the text does not follow the format
//   "unknown key KEYID"            no trusted key has the signature's key id
//   "bad signature"                the signature does not match the bytes and fields
//   "signed for FILE, not FILE"    a genuine signature of another description
//   "expired at TIME"              nowUnixSeconds is at or past the signature's expiry
platform::Status VerifyDescription(std::string_view descriptionBytes, std::string_view signatureFileText,
                                   const TrustedKeys& keys, int64_t nowUnixSeconds, std::string_view servedName);

}  // namespace description
