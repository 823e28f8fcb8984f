/*
 * Reads, writes and checks the detached signature of a description. Header renders the fields in a
 * fixed order and is shared by FormatSignatureFile and SignedMessage, so the header written to the
 * file is the very text that gets signed; ParseSignatureFile reads it back strictly through Lines
 * and per-field checks. VerifyDescription parses the file, finds the key by its id and checks the
 * P-256 signature over SignedMessage, and only after that relies on the file name and expiry the
 * signature carries. Times pass between Unix seconds and one fixed UTC text through FormatUtcTime
 * and ParseUtcTime.
 */
#include "description/signature.h"

#include <chrono>
#include <cstdio>

#include "platform/fs.h"
#include "platform/strings.h"

namespace description {
namespace {

using platform::ErrorCode;
using platform::MakeError;

constexpr std::string_view kFormatLine = "update-signature v1";
// A P-256 signature as r and s of 32 bytes each.
constexpr size_t kRawSignatureSize = 64;
constexpr size_t kMaxServedName = 200;

// Every parse failure carries the same "malformed signature file: " prefix in its reason.
platform::Error Malformed(const std::string& why) {
  return MakeError(ErrorCode::Signature, "malformed signature file: " + why);
}

bool IsLowerHex(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// "TYPE/NAME" as ServedName writes it: a decimal type, then a plain file name. Keeping it to
// these characters keeps the signed header one unambiguous line.
bool IsServedName(std::string_view s) {
  // The first '/' splits the type from the name. A missing slash, an empty type, an empty name or
  // more than kMaxServedName bytes all fail. A second '/' fails in the loop, because the name part
  // allows none.
  size_t slash = s.find('/');
  if (slash == 0 || slash == std::string_view::npos || slash + 1 == s.size() || s.size() > kMaxServedName) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (i == slash) continue;
    // The leading '-' admits the text that std::to_string gives for a negative type, as in
    // "-1/a.ini".
    bool ok = i < slash ? ((c >= '0' && c <= '9') || (i == 0 && c == '-'))
                        : ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                           c == '_' || c == '-');
    if (!ok) return false;
  }
  return true;
}

// The lines of the text without their ends ("\n", or "\r\n" from a copy made in text mode);
// a final line end is optional.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // Only one '\r' directly before '\n' is removed. "a\r\nb" gives "a" and "b"; "a\n" gives just
    // "a", but "a\n\n" gives "a" and "".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// The fields as the signed header writes them: "name: value", one a line.
std::string Header(const SignatureFields& f) {
  std::string h = std::string(kFormatLine) + "\n";
  h += "file: " + f.file + "\n";
  h += "key-id: " + f.keyId + "\n";
  h += "signed-at: " + FormatUtcTime(f.signedAt) + "\n";
  // expires-at is written only when it is set, which matches its optional take in
  // ParseSignatureFile. Every other line is always present.
  if (f.expiresAt) h += "expires-at: " + FormatUtcTime(*f.expiresAt) + "\n";
  return h;
}

}  // namespace

std::string SignaturePath(const std::string& descriptionPath) { return descriptionPath + std::string(kSignatureSuffix); }

std::string ServedName(int32_t updateType, std::string_view descriptionName) {
  return std::to_string(updateType) + "/" + std::string(descriptionName);
}

std::string FormatUtcTime(int64_t unixSeconds) {
  using namespace std::chrono;
  sys_seconds t{seconds{unixSeconds}};
  // The time is split at the day boundary into a date and a time of day: 86401 gives
  // "1970-01-02T00:00:01Z".
  auto day = floor<days>(t);
  year_month_day ymd{day};
  hh_mm_ss<seconds> hms{t - day};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                static_cast<long>(hms.seconds().count()));
  return buf;
}

std::optional<int64_t> ParseUtcTime(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SSZ
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
  // Length and shape are checked first, so num below only ever sees digits.
  if (text.size() != kShape.size()) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  auto num = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  using namespace std::chrono;
  int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), s = num(17, 2);
  year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // ok() rejects dates that do not exist, such as "2025-02-30". The four-digit shape caps years at
  // 9999.
  if (y < 1970 || !ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  // The days since the epoch are multiplied by 86400 and the time of day is added:
  // "1970-01-02T00:00:01Z" gives 1*86400 + 1 = 86401, the inverse of FormatUtcTime.
  return static_cast<int64_t>(sys_days{ymd}.time_since_epoch().count()) * 86400 + h * 3600 + mi * 60 + s;
}

platform::ErrorOr<SignatureFile> ParseSignatureFile(std::string_view text) {
  // The size is checked before the text is split into lines.
  if (text.size() > kMaxSignatureFileSize) return Malformed("larger than " + std::to_string(kMaxSignatureFileSize) + " bytes");
  std::vector<std::string_view> lines = Lines(text);
  if (lines.empty() || lines[0] != kFormatLine) return Malformed("the first line is not \"" + std::string(kFormatLine) + "\"");
  SignatureFile out;
  size_t next = 1;
  // The value of the field expected on the next line; nullopt when that line is another field.
  auto take = [&](std::string_view name) -> std::optional<std::string_view> {
    // next advances only on a match, so fields must come in Header's order. An absent optional
    // field leaves its line for the next take, and a repeated or misplaced field makes the
    // following take fail.
    if (next >= lines.size()) return std::nullopt;
    std::string prefix = std::string(name) + ": ";
    if (lines[next].substr(0, prefix.size()) != prefix) return std::nullopt;
    return lines[next++].substr(prefix.size());
  };
  auto file = take("file");
  if (!file || !IsServedName(*file)) return Malformed("no valid \"file\" line");
  out.fields.file = std::string(*file);
  auto keyId = take("key-id");
  // The id must be exactly 16 lowercase hexadecimal characters.
  if (!keyId || keyId->size() != 16 || !IsLowerHex(*keyId)) return Malformed("no valid \"key-id\" line");
  out.fields.keyId = std::string(*keyId);
  auto signedAtText = take("signed-at");
  std::optional<int64_t> signedAt = signedAtText ? ParseUtcTime(*signedAtText) : std::nullopt;
  if (!signedAt) return Malformed("no valid \"signed-at\" line");
  out.fields.signedAt = *signedAt;
  // When the next line is not expires-at, it must be the signature line. A present expiry must lie
  // strictly after signedAt.
  if (auto expires = take("expires-at")) {
    out.fields.expiresAt = ParseUtcTime(*expires);
    if (!out.fields.expiresAt) return Malformed("a bad \"expires-at\" time");
    if (*out.fields.expiresAt <= *signedAt) return Malformed("it expires before it was signed");
  }
  auto signature = take("signature");
  if (!signature) return Malformed("no \"signature\" line after the fields");
  // Only the canonical Base64 of exactly 64 bytes: one signature has one text.
  if (!platform::DecodeBase64(*signature, out.signature) || out.signature.size() != kRawSignatureSize ||
      platform::EncodeBase64(out.signature) != *signature)
    return Malformed("the signature is not the Base64 of 64 bytes");
  // An empty last line is the final line end (or its "\r\n" form); anything else is not ours.
  if (next < lines.size() && !(next + 1 == lines.size() && lines[next].empty()))
    return Malformed("unexpected text after the signature");
  return out;
}

std::string FormatSignatureFile(const SignatureFile& file) {
  // The text ends in a single "\n", which Lines drops, so ParseSignatureFile finds nothing after
  // the signature.
  return Header(file.fields) + "signature: " + platform::EncodeBase64(file.signature) + "\n";
}

std::string SignedMessage(const SignatureFields& fields, std::string_view descriptionBytes) {
  std::string message = Header(fields);
  // Header ends each line with "\n", so this adds one empty line between the fields and the
  // description bytes. The bytes are then appended unchanged.
  message += "\n";
  message.append(descriptionBytes);
  return message;
}

const platform::PublicKey* TrustedKeys::Find(std::string_view keyId) const {
  // A linear search: when two keys share an id, the first in the list wins.
  for (const auto& k : keys_)
    if (k.id == keyId) return &k;
  return nullptr;
}

platform::ErrorOr<TrustedKeys> LoadTrustedKeys(const std::string& path) {
  auto fail = [&](const std::string& why) { return MakeError(ErrorCode::Signature, "unreadable key file " + path + ": " + why); };
  // A negative size means the file cannot be read. The size limit is enforced before any byte is
  // read.
  int64_t size = platform::FileSize(path);
  if (size < 0) return fail("cannot be read");
  if (size > static_cast<int64_t>(kMaxKeyFileSize)) return fail("larger than " + std::to_string(kMaxKeyFileSize) + " bytes");
  std::string text;
  if (!platform::ReadWholeFile(path, text)) return fail("cannot be read");
  auto keys = platform::ParsePublicKeysPem(text);
  if (!keys.ok()) return fail(keys.error().reason);
  return TrustedKeys(keys.release_value());
}

platform::Error MissingSignature(std::string_view servedName) {
  // For example, "missing signature 5/config.ini.sig".
  return MakeError(ErrorCode::Signature, "missing signature " + std::string(servedName) + std::string(kSignatureSuffix));
}

platform::Status VerifyDescription(std::string_view descriptionBytes, std::string_view signatureFileText,
                                   const TrustedKeys& keys, int64_t nowUnixSeconds, std::string_view servedName) {
  UPD_TRY_ASSIGN(SignatureFile sig, ParseSignatureFile(signatureFileText));
  const platform::PublicKey* key = keys.Find(sig.fields.keyId);
  // An unknown key id fails before any cryptographic check runs.
  if (!key) return MakeError(ErrorCode::Signature, "unknown key " + sig.fields.keyId);
  UPD_TRY(platform::VerifyP256(*key, SignedMessage(sig.fields, descriptionBytes), sig.signature));
  // Only a genuine signature gets this far: what it says about itself can be believed.
  if (sig.fields.file != servedName)
    return MakeError(ErrorCode::Signature, "signed for " + sig.fields.file + ", not " + std::string(servedName));
  // An expiry equal to now already counts as expired. Without expires-at the signature never
  // expires, and signedAt is never compared with now.
  if (sig.fields.expiresAt && nowUnixSeconds >= *sig.fields.expiresAt)
    return MakeError(ErrorCode::Signature, "expired at " + FormatUtcTime(*sig.fields.expiresAt));
  return platform::Status::Ok();
}

}  // namespace description
