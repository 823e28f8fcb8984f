// The signature file of a description: a genuine one passes, and every change to the bytes,
// the fields or the signature, a key that is not trusted, an expired or misplaced signature
// and a malformed file each fail with their own reason. The fixtures are made by
// tests/description/fixtures/make-fixtures.sh.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "description/signature.h"
#include "platform/strings.h"
#include "tests/support/temp_dir.h"

using description::TrustedKeys;
using testing_support::TempDir;

namespace {

// Fixtures are read from the source tree, so each test sees the bytes the fixture script wrote,
// not a copy made at build time.
std::string Fixture(const std::string& name) {
  return testing_support::HostPath(UPD_SOURCE_DIR "/tests/description/fixtures/" + name);
}

std::string ReadFixture(const std::string& name) { return testing_support::ReadFile(Fixture(name)); }

// A key that fails to parse records a failure and gives a default PublicKey. Tests then fail on
// their checks instead of calling value() on an error.
const platform::PublicKey KeyFrom(const std::string& pemFile) {
  auto key = platform::ParsePublicKeyPem(ReadFixture(pemFile));
  EXPECT_TRUE(key.ok()) << pemFile;
  return key.ok() ? key.value() : platform::PublicKey{};
}

// The served name the fixture signatures were made for, and the default name Check passes. Any
// other name gives a "signed for ... not ..." reason.
const char kServed[] = "1/UpdateConfig.ini";

// Each test builds its own Signed from the fixture files, so changing its strings never leaks into
// another test. parsedA calls value() directly, so it expects the genuine fixture to parse.
struct Signed {
  std::string description = ReadFixture("UpdateConfig.ini");
  std::string sigA = ReadFixture("UpdateConfig.ini.a.sig");  // key A, expires
  std::string sigB = ReadFixture("UpdateConfig.ini.b.sig");  // key B, no expiry
  platform::PublicKey keyA = KeyFrom("key-a.pem");
  platform::PublicKey keyB = KeyFrom("key-b.pem");
  description::SignatureFile parsedA() const { return description::ParseSignatureFile(sigA).value(); }
};

// The reason of a failed check, or "ok".
std::string Check(std::string_view bytes, std::string_view sig, const TrustedKeys& keys, int64_t now,
                  std::string_view served = kServed) {
  // Every failure must carry ErrorCode::Signature, whatever its reason. Tests compare only the
  // returned reason, so a wrong code shows up as an extra failure here.
  platform::Status s = description::VerifyDescription(bytes, sig, keys, now, served);
  if (s.ok()) return "ok";
  EXPECT_EQ(s.error().code, platform::ErrorCode::Signature) << s.reason();
  return s.reason();
}

// Only the first match is replaced. If from is missing, a failure is recorded and the text comes
// back unchanged, so an edit that misses its target does not go unnoticed.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

TEST(DescriptionSignature, GenuineSignaturesPassWithEitherKeyOfTheFile) {
  Signed s;
  ASSERT_TRUE(description::ParseSignatureFile(s.sigA).ok());
  // One minute after signing, well before sigA's expiry, so only the signature and the key decide
  // the result.
  int64_t now = s.parsedA().fields.signedAt + 60;
  // The set lists B before A, and sigA still passes with it, so the order of the trusted keys does
  // not decide which key verifies.
  TrustedKeys both({s.keyB, s.keyA});
  // During a key change the key file holds the old and the new key: either signature passes.
  EXPECT_EQ(Check(s.description, s.sigA, both, now), "ok");
  EXPECT_EQ(Check(s.description, s.sigB, both, now), "ok");
  EXPECT_EQ(Check(s.description, s.sigA, TrustedKeys({s.keyA}), now), "ok");
  // A signature without expiry still passes decades later.
  EXPECT_EQ(Check(s.description, s.sigB, both, now + 100LL * 365 * 86400), "ok");
  // Line ends changed to CR LF on the way (a copy in text mode) change nothing that is signed.
  std::string crlf;
  // Only the signature file's line ends change here. The description's own bytes are signed, and
  // the next test shows that appending "\r\n" to it is a bad signature.
  for (char c : s.sigA) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(Check(s.description, crlf, both, now), "ok");
}

TEST(DescriptionSignature, AnyChangedBitOfTheDescriptionIsABadSignature) {
  Signed s;
  TrustedKeys keys({s.keyA});
  // The signing instant itself counts as valid.
  int64_t now = s.parsedA().fields.signedAt;
  ASSERT_EQ(Check(s.description, s.sigA, keys, now), "ok");
  const size_t size = s.description.size();
  // First, a third, middle and last byte, each with its lowest and highest bit flipped. All eight
  // copies must fail as a bad signature, never as a parse error.
  for (size_t at : {size_t{0}, size / 3, size / 2, size - 1}) {
    for (int bit : {0, 7}) {
      std::string changed = s.description;
      changed[at] = static_cast<char>(changed[at] ^ (1 << bit));
      EXPECT_EQ(Check(changed, s.sigA, keys, now), "bad signature") << at << "/" << bit;
    }
  }
  // Bytes added or taken away at the end.
  EXPECT_EQ(Check(s.description + "\r\n", s.sigA, keys, now), "bad signature");
  EXPECT_EQ(Check(s.description.substr(0, size - 1), s.sigA, keys, now), "bad signature");
  // An empty description is still judged against the signature rather than refused as malformed,
  // because the signature file itself is well formed.
  EXPECT_EQ(Check("", s.sigA, keys, now), "bad signature");
}

TEST(DescriptionSignature, AnyChangedBitOfTheSignatureIsABadSignature) {
  Signed s;
  TrustedKeys keys({s.keyA});
  description::SignatureFile sig = s.parsedA();
  // Both ends and both sides of the middle of the 64-byte signature; the malformed cases refuse 63
  // and 65 bytes.
  for (size_t at : {0u, 31u, 32u, 63u}) {
    description::SignatureFile changed = sig;
    changed.signature[at] = static_cast<char>(changed.signature[at] ^ 0x01);
    // Writing the edited structure back out keeps the file well formed, so the flipped byte
    // reaches the verifier instead of the parser.
    EXPECT_EQ(Check(s.description, description::FormatSignatureFile(changed), keys, sig.fields.signedAt), "bad signature")
        << at;
  }
}

TEST(DescriptionSignature, EveryFieldIsSigned) {
  Signed s;
  TrustedKeys keys({s.keyA, s.keyB});
  description::SignatureFile sig = s.parsedA();
  int64_t now = sig.fields.signedAt;
  const struct {
    const char* what;
    std::function<void(description::SignatureFile&)> change;
  } cases[] = {
      {"a later expiry", [](auto& f) { *f.fields.expiresAt += 86400; }},
      {"the expiry dropped", [](auto& f) { f.fields.expiresAt.reset(); }},
      {"another signing time", [](auto& f) { f.fields.signedAt -= 1; }},
      {"another file", [](auto& f) { f.fields.file = "2/UpdateConfig.ini"; }},
      // B's id on A's signature: B's key is tried, and it did not make this signature.
      {"the other trusted key's id", [&](auto& f) { f.fields.keyId = s.keyB.id; }},
  };
  for (const auto& c : cases) {
    description::SignatureFile changed = sig;
    c.change(changed);
    // The served name follows the edited file field. This way "another file" reaches the signature
    // check and fails as bad, instead of being reported as signed for another file.
    EXPECT_EQ(Check(s.description, description::FormatSignatureFile(changed), keys, now,
                    changed.fields.file),
              "bad signature")
        << c.what;
  }
}

TEST(DescriptionSignature, KeyNotTrustedIsUnknown) {
  Signed s;
  int64_t now = s.parsedA().fields.signedAt;
  // The reason names the key id written in the signature file. An empty trusted set gives the same
  // reason.
  EXPECT_EQ(Check(s.description, s.sigA, TrustedKeys({s.keyB}), now), "unknown key " + s.keyA.id);
  EXPECT_EQ(Check(s.description, s.sigB, TrustedKeys({s.keyA}), now), "unknown key " + s.keyB.id);
  EXPECT_EQ(Check(s.description, s.sigA, TrustedKeys(), now), "unknown key " + s.keyA.id);
}

TEST(DescriptionSignature, ExpiredFromItsExpiryOn) {
  Signed s;
  TrustedKeys keys({s.keyA});
  // sigA is expected to have an expiry; dereferencing the optional assumes it does.
  int64_t expires = *s.parsedA().fields.expiresAt;
  std::string reason = "expired at " + description::FormatUtcTime(expires);
  // One second before the expiry passes, and the expiry instant itself already fails. For example,
  // with expiresAt = E, now = E − 1 gives "ok" and now = E gives the expired reason.
  EXPECT_EQ(Check(s.description, s.sigA, keys, expires - 1), "ok");
  EXPECT_EQ(Check(s.description, s.sigA, keys, expires), reason);
  EXPECT_EQ(Check(s.description, s.sigA, keys, expires + 400LL * 86400), reason);
  // Expiry is only told of a genuine signature: a forged one is bad whatever its dates.
  std::string changed = s.description;
  // Flipping the low bit of byte 10 forges the description while the dates stay as signed.
  changed[10] ^= 1;
  EXPECT_EQ(Check(changed, s.sigA, keys, expires + 1), "bad signature");
}

TEST(DescriptionSignature, GenuineButForAnotherFile) {
  Signed s;
  TrustedKeys keys({s.keyA});
  int64_t now = s.parsedA().fields.signedAt;
  // Genuine bytes and a known key still fail when the name they were served under differs. The
  // reason names both the signed and the served file.
  EXPECT_EQ(Check(s.description, s.sigA, keys, now, "2/UpdateConfig.ini"),
            "signed for 1/UpdateConfig.ini, not 2/UpdateConfig.ini");
  EXPECT_EQ(Check(s.description, s.sigA, keys, now, "1/config.ini"), "signed for 1/UpdateConfig.ini, not 1/config.ini");
}

TEST(DescriptionSignature, MalformedFilesAreRefusedBeforeAnyKeyIsTried) {
  Signed s;
  TrustedKeys keys({s.keyA});
  const std::string& g = s.sigA;
  std::string sigLine = g.substr(g.find("signature: "));
  // The value starts after the 11 characters of "signature: ". 88 Base64 characters carry the
  // 64-byte signature: ceil(64 / 3) = 22 groups of 4.
  std::string b64 = sigLine.substr(11, 88);
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no format line", g.substr(g.find('\n') + 1)},
      {"another format version", Replace(g, "update-signature v1", "update-signature v2")},
      {"no signature line", g.substr(0, g.find("signature: "))},
      {"no key id", Replace(g, "key-id: " + s.keyA.id + "\n", "")},
      {"an upper-case key id", Replace(g, s.keyA.id, "4F2136EC40A9B628")},
      {"a short key id", Replace(g, s.keyA.id, s.keyA.id.substr(0, 15))},
      {"fields out of order", Replace(Replace(g, "key-id: ", "KEY\n"), "file: ", "key-id: ")},
      {"a field twice", Replace(g, "signature: ", "expires-at: 2040-01-01T00:00:00Z\nsignature: ")},
      {"an unknown field", Replace(g, "signature: ", "comment: hello\nsignature: ")},
      {"a time without its zone", Replace(g, "Z\nexpires-at", "\nexpires-at")},
      {"a day that does not exist", Replace(g, "signed-at: 2026-12-16", "signed-at: 2026-02-30")},
      {"expiry before signing", Replace(g, "expires-at: 2036", "expires-at: 2016")},
      {"no blank after the colon", Replace(g, "file: ", "file:")},
      {"a file outside the tree", Replace(g, "file: 1/UpdateConfig.ini", "file: 1/../UpdateConfig.ini")},
      {"a signature of 63 bytes", Replace(g, b64, platform::EncodeBase64(std::string(63, 'x')))},
      {"a signature of 65 bytes", Replace(g, b64, platform::EncodeBase64(std::string(65, 'x')))},
      {"a signature split over two lines", Replace(g, b64, b64.substr(0, 40) + "\n" + b64.substr(40))},
      {"blanks in the signature", Replace(g, b64, b64.substr(0, 40) + " " + b64.substr(40))},
      {"text after the signature", g + "more\n"},
      {"a blank line after the signature", g + "\n\n"},
      {"a byte-order mark", "\xEF\xBB\xBF" + g},
      {"larger than the bound", g + std::string(description::kMaxSignatureFileSize, '\n')},
  };
  for (const auto& c : cases) {
    // Time 0 and key A alone. Every case must still come back as a malformed file, so the parse is
    // judged before any key, time or signature.
    std::string reason = Check(s.description, c.text, keys, 0);
    EXPECT_EQ(reason.rfind("malformed signature file: ", 0), 0u) << c.what << ": " << reason;
  }
}

TEST(DescriptionSignature, FileTextAndUtcTimesReadBackAsWritten) {
  Signed s;
  // Parse and format are exact inverses for both fixtures, which lets the tests above edit the
  // parsed structure and write it back out.
  EXPECT_EQ(description::FormatSignatureFile(s.parsedA()), s.sigA);
  EXPECT_EQ(description::FormatSignatureFile(description::ParseSignatureFile(s.sigB).value()), s.sigB);
  const struct {
    const char* text;
    int64_t seconds;
  } times[] = {{"1970-01-01T00:00:00Z", 0},
               {"2000-02-29T12:34:56Z", 951827696},
               {"2026-12-16T04:00:00Z", 1797393600},
               {"2100-03-01T00:00:00Z", 4107542400}};
  // Each text parses to its seconds and formats back unchanged. For example, 2000-02-29T12:34:56Z
  // is 11016 days after 1970 (951782400 s) plus 45296 s, giving 951827696.
  for (const auto& t : times) {
    EXPECT_EQ(description::ParseUtcTime(t.text), t.seconds) << t.text;
    EXPECT_EQ(description::FormatUtcTime(t.seconds), t.text);
  }
  // Refused, in order: a time before 1970, a blank instead of T, hour 24, month 13, a 29th of
  // February in 2100, and a zone other than Z.
  for (const char* bad : {"1969-12-31T23:59:59Z", "2026-12-16 04:00:00Z", "2026-12-16T24:00:00Z",
                          "2026-13-01T00:00:00Z", "2100-02-29T00:00:00Z", "2026-12-16T04:00:00+08:00"})
    EXPECT_FALSE(description::ParseUtcTime(bad).has_value()) << bad;
}

TEST(TrustedKeysFile, LoadsEveryKeyOrSaysWhyNot) {
  TempDir dir;
  std::string two = dir.path() + "UpdateKeys.pem";
  // Comment lines before each PEM block are allowed, and both keys in the one file are loaded.
  testing_support::WriteFile(two, "# new\n" + ReadFixture("key-b.pem") + "# old\n" + ReadFixture("key-a.pem"));
  auto keys = description::LoadTrustedKeys(two);
  ASSERT_TRUE(keys.ok()) << keys.error().reason;
  ASSERT_EQ(keys.value().keys().size(), 2u);
  Signed s;
  EXPECT_NE(keys.value().Find(s.keyA.id), nullptr);
  EXPECT_NE(keys.value().Find(s.keyB.id), nullptr);
  // An id that matches no loaded key gives nullptr rather than an error.
  EXPECT_EQ(keys.value().Find("0000000000000000"), nullptr);

  testing_support::WriteFile(dir.path() + "garbage.pem", "not a key\n");
  // The file is refused for its size even though a valid key follows the padding.
  testing_support::WriteFile(dir.path() + "huge.pem", std::string(description::kMaxKeyFileSize + 1, ' ') + ReadFixture("key-a.pem"));
  // Missing, unparsable, oversized and directory paths all fail the same way. Each reason starts
  // with "unreadable key file " and the path.
  for (std::string path : {dir.path() + "missing.pem", dir.path() + "garbage.pem", dir.path() + "huge.pem", dir.path()}) {
    auto bad = description::LoadTrustedKeys(path);
    ASSERT_FALSE(bad.ok()) << path;
    EXPECT_EQ(bad.error().code, platform::ErrorCode::Signature);
    EXPECT_EQ(bad.error().reason.rfind("unreadable key file " + path, 0), 0u) << bad.error().reason;
  }
}

TEST(DescriptionSignature, MissingSignatureNamesTheFile) {
  // The reason names the served name with ".sig" appended. SignaturePath adds the same suffix to a
  // local path, and ServedName joins the number and the file name with "/".
  platform::Error e = description::MissingSignature(kServed);
  EXPECT_EQ(e.code, platform::ErrorCode::Signature);
  EXPECT_EQ(e.reason, "missing signature 1/UpdateConfig.ini.sig");
  EXPECT_EQ(description::SignaturePath("C:\\app\\UpdateConfig.ini"), "C:\\app\\UpdateConfig.ini.sig");
  EXPECT_EQ(description::ServedName(5, "config.ini"), "5/config.ini");
}
