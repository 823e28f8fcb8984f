// P-256 public keys from PEM: one key, several, and what must not pass for one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/signature.h"
#include "platform/strings.h"
#include "tests/support/temp_dir.h"
#ifdef _WIN32
#include "platform/windows_header.h"
#endif

namespace {

// The test keys of tests/description/fixtures, with the ids computed apart from this code
// (the first 8 bytes of SHA-256 over the 65 bytes that end the DER).
const char kKeyA[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEkXAv0Bye1W/EVlsLFoANGqSvBCYa\n"
    "wSiW8QiJD9LopAATdyVWAXVnt4mH807gS1kflYoY5ElInQAnm/JAsxzqWQ==\n"
    "-----END PUBLIC KEY-----\n";
const char kIdA[] = "4f2136ec40a9b628";

std::string FixtureKeyB() {
  return testing_support::ReadFile(testing_support::HostPath(UPD_SOURCE_DIR "/tests/description/fixtures/key-b.pem"));
}
const char kIdB[] = "d401136fa0da3402";

// The DER SubjectPublicKeyInfo of a P-256 key up to its point (id-ecPublicKey, prime256v1,
// a BIT STRING of 66 bytes without unused bits).
const std::string kSpkiHead(
    "\x30\x59\x30\x13\x06\x07\x2a\x86\x48\xce\x3d\x02\x01\x06\x08\x2a\x86\x48\xce\x3d\x03\x01\x07\x03\x42\x00", 26);

std::string PemOfDer(const std::string& der) {
  return "-----BEGIN PUBLIC KEY-----\n" + platform::EncodeBase64(der) + "\n-----END PUBLIC KEY-----\n";
}

// For points made up by a test.
std::string PemOfPoint(const std::string& point) { return PemOfDer(kSpkiHead + point); }

std::string PointOf(const std::string& pem) {
  auto key = platform::ParsePublicKeyPem(pem);
  EXPECT_TRUE(key.ok()) << key.error().reason;
  return key.ok() ? key.value().point : "";
}

}  // namespace

TEST(PublicKeyPem, OneKeyGivesItsPointAndId) {
  auto key = platform::ParsePublicKeyPem(kKeyA);
  ASSERT_TRUE(key.ok()) << key.error().reason;
  EXPECT_EQ(key.value().id, kIdA);
  ASSERT_EQ(key.value().point.size(), 65u);
  EXPECT_EQ(key.value().point[0], '\x04');
  EXPECT_EQ(platform::KeyIdOf(key.value().point), kIdA);
  // The same key from a Windows editor: CR LF line ends and no final line end.
  std::string crlf;
  for (char c : std::string(kKeyA)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  crlf.resize(crlf.size() - 2);
  auto again = platform::ParsePublicKeyPem(crlf);
  ASSERT_TRUE(again.ok()) << again.error().reason;
  EXPECT_EQ(again.value().point, key.value().point);
}

TEST(PublicKeyPem, SeveralKeysInOrderWithCommentsAroundThem) {
  std::string text = "# current key\n" + FixtureKeyB() + "\n# previous key, retired after the next release\n" + kKeyA;
  auto keys = platform::ParsePublicKeysPem(text);
  ASSERT_TRUE(keys.ok()) << keys.error().reason;
  ASSERT_EQ(keys.value().size(), 2u);
  EXPECT_EQ(keys.value()[0].id, kIdB);
  EXPECT_EQ(keys.value()[1].id, kIdA);
  // A key given twice is one key.
  auto twice = platform::ParsePublicKeysPem(std::string(kKeyA) + kKeyA);
  ASSERT_TRUE(twice.ok());
  EXPECT_EQ(twice.value().size(), 1u);
  // Where one key is asked for, two are an error.
  EXPECT_FALSE(platform::ParsePublicKeyPem(text).ok());
}

TEST(PublicKeyPem, RefusesWhatIsNotOneUsableP256Key) {
  std::string point = PointOf(kKeyA);
  ASSERT_EQ(point.size(), 65u);
  std::string keyA(kKeyA);
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no block", "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE\n"},
      {"a private key block", "-----BEGIN PRIVATE KEY-----\nMIGHAgEA\n-----END PRIVATE KEY-----\n"},
      {"no END line", keyA.substr(0, keyA.find("-----END"))},
      {"bad Base64", "-----BEGIN PUBLIC KEY-----\nMFkw*EwYH\n-----END PUBLIC KEY-----\n"},
      {"DER cut short", PemOfPoint(point.substr(0, 40))},
      {"DER with bytes after it", PemOfDer(kSpkiHead + point + std::string(1, '\0'))},
      {"an RSA key",
       "-----BEGIN PUBLIC KEY-----\nMFwwDQYJKoZIhvcNAQEBBQADSwAwSAJBAOqC3GpyO8DsI1dov7cgCNt5nPOmvNnp\n"
       "YDPGMn2Eekpz/WtT8sFexQsZHhDwR2x4sX86cpKkLbn1Y9LL1jip3b8CAwEAAQ==\n-----END PUBLIC KEY-----\n"},
      {"a P-384 key",
       "-----BEGIN PUBLIC KEY-----\nMHYwEAYHKoZIzj0CAQYFK4EEACIDYgAExXa7nKLVoMEGf5jtzyZ4mxjdVdpW53pN\n"
       "vXsOgASmmlO1mrWd2itqn5R9L2Ie8GoAydjA/E9RjFv/8Hy2Nxh2sVz6jV/EtO6R\nQD7fOGZDSHgfGwfel/9TQyjOlYJzNI3d\n"
       "-----END PUBLIC KEY-----\n"},
      {"a compressed point",
       "-----BEGIN PUBLIC KEY-----\nMDkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDIgACIKoNaZ898jwLe3LqFT80up351tO8\n"
       "ghfC6ZNJ0mgcMkY=\n-----END PUBLIC KEY-----\n"},
      {"a good key, then a bad one", keyA + PemOfPoint(point.substr(0, 64))},
  };
  for (const auto& c : cases) {
    auto keys = platform::ParsePublicKeysPem(c.text);
    ASSERT_FALSE(keys.ok()) << c.what;
    EXPECT_EQ(keys.error().code, platform::ErrorCode::Signature) << c.what;
    EXPECT_FALSE(keys.error().reason.empty()) << c.what;
  }
}

TEST(PublicKeyPem, RefusesAPointOffTheCurve) {
#ifdef _WIN32
  // Windows' CNG checks an imported point unless told not to; Wine's bcrypt takes any point.
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
    GTEST_SKIP() << "Wine's bcrypt does not check that a public key's point lies on its curve";
#endif
  std::string point = PointOf(kKeyA);
  ASSERT_EQ(point.size(), 65u);
  point[64] ^= 1;  // Y no longer fits X
  EXPECT_FALSE(platform::IsUsableP256Point(point));
  for (const std::string& text : {PemOfPoint(point), kKeyA + PemOfPoint(point)}) {
    auto keys = platform::ParsePublicKeysPem(text);
    ASSERT_FALSE(keys.ok());
    EXPECT_NE(keys.error().reason.find("not on the P-256 curve"), std::string::npos) << keys.error().reason;
  }
}

TEST(VerifyP256, RefusesASignatureOfTheWrongLength) {
  auto key = platform::ParsePublicKeyPem(kKeyA);
  ASSERT_TRUE(key.ok());
  for (size_t size : {0u, 63u, 65u, 72u}) {
    platform::Status s = platform::VerifyP256(key.value(), "message", std::string(size, '\x01'));
    ASSERT_FALSE(s.ok()) << size;
    EXPECT_EQ(s.error().code, platform::ErrorCode::Signature);
  }
  // r and s of zero are never a signature.
  EXPECT_FALSE(platform::VerifyP256(key.value(), "message", std::string(64, '\0')).ok());
}
