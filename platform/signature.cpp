/*
 * Reads public keys from PEM text and DER identically on every platform. ParsePublicKeysPem finds
 * each PUBLIC KEY block, decodes its Base64 body and hands the DER to ParsePublicKeyDer. That
 * walks the SubjectPublicKeyInfo with TakeElement, compares the algorithm and curve identifiers,
 * and asks the platform's IsUsableP256Point whether the OS crypto accepts the point. Each key's id
 * is derived from its point by KeyIdOf.
 */
#include "platform/signature.h"

#include <cstdint>

#include "platform/md5.h"
#include "platform/sha256.h"
#include "platform/strings.h"

namespace platform {
namespace {

Error Bad(std::string reason) { return MakeError(ErrorCode::Signature, std::move(reason)); }

// One DER element of the expected tag at the front of der: its contents, and der moves past it.
// Only definite lengths of at most 4 bytes, as DER has them; false on anything else.
bool TakeElement(std::string_view& der, unsigned char tag, std::string_view& contents) {
  if (der.size() < 2 || static_cast<unsigned char>(der[0]) != tag) return false;
  // Example: 30 59 is a SEQUENCE of 89 content bytes starting at offset 2; 30 82 01 00 is the long
  // form, two length bytes giving 256, with contents from offset 4.
  size_t pos = 2, length = static_cast<unsigned char>(der[1]);
  if (length & 0x80) {
    size_t count = length & 0x7f;
    if (count == 0 || count > 4 || der.size() < 2 + count) return false;
    length = 0;
    for (size_t i = 0; i < count; ++i) length = length << 8 | static_cast<unsigned char>(der[2 + i]);
    if (length < 0x80) return false;  // DER uses the short form for these
    pos += count;
  }
  // Comparing what remains after pos, rather than pos + length against the size, cannot overflow.
  if (der.size() - pos < length) return false;
  contents = der.substr(pos, length);
  der.remove_prefix(pos + length);
  return true;
}

// Object identifiers in their DER contents encoding.
constexpr std::string_view kIdEcPublicKey("\x2a\x86\x48\xce\x3d\x02\x01", 7);  // 1.2.840.10045.2.1
constexpr std::string_view kPrime256v1("\x2a\x86\x48\xce\x3d\x03\x01\x07", 8);  // 1.2.840.10045.3.1.7

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kDashes = "-----";

}  // namespace

std::string KeyIdOf(std::string_view point) {
  std::string digest = Sha256Bytes(point);
  // Sha256Bytes gives "" on a platform failure, and the id is then "" as well.
  if (digest.size() < 8) return "";
  return HexText(reinterpret_cast<const unsigned char*>(digest.data()), 8);
}

ErrorOr<PublicKey> ParsePublicKeyDer(std::string_view der) {
  // SubjectPublicKeyInfo ::= SEQUENCE { algorithm SEQUENCE { id-ecPublicKey, namedCurve },
  //                                     subjectPublicKey BIT STRING }
  std::string_view spki, algorithm, oid, curve, bits;
  // The input must be exactly one SEQUENCE with nothing after it, and inside it exactly the
  // algorithm then the bit string.
  if (!TakeElement(der, 0x30, spki) || !der.empty()) return Bad("not a DER public key");
  if (!TakeElement(spki, 0x30, algorithm) || !TakeElement(spki, 0x03, bits) || !spki.empty())
    return Bad("not a DER public key");
  if (!TakeElement(algorithm, 0x06, oid) || oid != kIdEcPublicKey) return Bad("not an elliptic-curve public key");
  if (!TakeElement(algorithm, 0x06, curve) || curve != kPrime256v1 || !algorithm.empty())
    return Bad("not a key on the P-256 curve");
  // No unused bits, then the uncompressed point.
  if (bits.size() != 66 || bits[0] != 0 || bits[1] != 4) return Bad("not an uncompressed P-256 point");
  PublicKey key;
  // The first byte of the bit string counts unused bits; dropping it leaves the 65-byte point that
  // starts with 0x04.
  key.point = std::string(bits.substr(1));
  if (!IsUsableP256Point(key.point)) return Bad("the point is not on the P-256 curve");
  key.id = KeyIdOf(key.point);
  return key;
}

ErrorOr<std::vector<PublicKey>> ParsePublicKeysPem(std::string_view text) {
  std::vector<PublicKey> keys;
  size_t pos = 0;
  int block = 0;
  while ((pos = text.find(kBegin, pos)) != std::string_view::npos) {
    ++block;
    std::string where = "key block " + std::to_string(block);
    size_t labelStart = pos + kBegin.size();
    size_t labelEnd = text.find(kDashes, labelStart);
    size_t lineEnd = text.find('\n', labelStart);
    // The label's closing dashes must come before the end of the BEGIN line; when no newline
    // follows, lineEnd is npos and any closing dashes pass.
    if (labelEnd == std::string_view::npos || labelEnd > lineEnd) return Bad(where + ": a broken BEGIN line");
    std::string_view label = text.substr(labelStart, labelEnd - labelStart);
    if (label != "PUBLIC KEY") return Bad(where + ": a \"" + std::string(label) + "\" block, not a PUBLIC KEY");
    std::string end = "-----END PUBLIC KEY-----";
    size_t bodyStart = labelEnd + kDashes.size();
    size_t endPos = text.find(end, bodyStart);
    if (endPos == std::string_view::npos) return Bad(where + ": no END PUBLIC KEY line");
    std::string der;
    // The body keeps its line breaks; DecodeBase64 skips them as blanks.
    if (!DecodeBase64(text.substr(bodyStart, endPos - bodyStart), der)) return Bad(where + ": bad Base64");
    auto key = ParsePublicKeyDer(der);
    if (!key.ok()) return Bad(where + ": " + key.error().reason);
    // Duplicates are found by comparing the point with every key kept so far; the first copy keeps
    // its place in the order.
    bool known = false;
    for (const auto& k : keys) known = known || k.point == key.value().point;
    if (!known) keys.push_back(key.release_value());
    // Searching resumes after the END line, and the next find skips any text between blocks.
    pos = endPos + end.size();
  }
  if (keys.empty()) return Bad("no PUBLIC KEY block");
  return keys;
}

ErrorOr<PublicKey> ParsePublicKeyPem(std::string_view text) {
  UPD_TRY_ASSIGN(auto keys, ParsePublicKeysPem(text));
  // ParsePublicKeysPem already fails when there is no block, so this rejects only two or more
  // distinct keys; the same key given twice collapses to one and passes.
  if (keys.size() != 1) return Bad("more than one PUBLIC KEY block");
  return std::move(keys.front());
}

}  // namespace platform
