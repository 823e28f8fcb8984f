// The file-system and text seam where the settings files depend on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cipher.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "tests/support/temp_dir.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

TEST(Fs, WriteFileAtomicReplacesWholeAndLeavesNoTemporary) {
  TempDir dir;
  std::string path = dir.path() + "Config.dat";
  WriteFile(path, std::string(100000, 'o'));
  ASSERT_TRUE(platform::WriteFileAtomic(path, "new"));
  EXPECT_EQ(ReadFile(path), "new");
  std::vector<std::string> all;
  platform::FindFiles(dir.path(), "*", true, all);
  EXPECT_EQ(all.size(), 1u);
  // No folder to write into: false, and nothing appears.
  EXPECT_FALSE(platform::WriteFileAtomic(dir.path() + "none\\x.dat", "x"));
  EXPECT_FALSE(platform::PathExists(dir.path() + "none"));
}

TEST(Fs, RenameNoReplaceNeverOverwrites) {
  TempDir dir;
  WriteFile(dir.path() + "a", "a");
  WriteFile(dir.path() + "b", "b");
  EXPECT_FALSE(platform::RenameNoReplace(dir.path() + "a", dir.path() + "b"));
  EXPECT_EQ(ReadFile(dir.path() + "a"), "a");
  EXPECT_EQ(ReadFile(dir.path() + "b"), "b");
  EXPECT_TRUE(platform::RenameNoReplace(dir.path() + "a", dir.path() + "c"));
  EXPECT_EQ(ReadFile(dir.path() + "c"), "a");
  EXPECT_FALSE(platform::PathExists(dir.path() + "a"));
}

TEST(Fs, WildcardMatch) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.bak", "a.bak", true},   {"*.bak", "A.BAK", true},    {"*.bak", "a.bak.txt", false},
      {"*.bak", ".bak", true},    {"*.bak", "bak", false},     {"?.dll", "a.dll", true},
      {"?.dll", "ab.dll", false}, {"*", "", true},             {"a*b*c", "aXbYbc", true},
      {"a*b*c", "aXbYbd", false}, {"*.bak", "\xE6\x9B\xB4.bak", true},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Text, Cp936RoundTrip) {
  const std::string gbk = "QIRA \xB8\xFC\xD0\xC2", utf8 = "QIRA \xE6\x9B\xB4\xE6\x96\xB0";
  EXPECT_EQ(platform::Cp936ToUtf8(gbk), utf8);
  std::string back;
  EXPECT_TRUE(platform::Utf8ToCp936(utf8, back));
  EXPECT_EQ(back, gbk);
  // Invalid GBK never fails: it becomes U+FFFD and stays valid UTF-8.
  EXPECT_TRUE(platform::IsValidUtf8(platform::Cp936ToUtf8("\x81\xFF\x80")));
}

// Known answers, so both builds' crypto agree with the standards and with each other.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(Cipher, KnownAnswers) {
  std::string out;
  // RFC 4231 test case 2.
  ASSERT_TRUE(platform::HmacSha256("Jefe", "what do ya want for nothing?", out));
  EXPECT_EQ(Hex(out), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // PBKDF2-HMAC-SHA256, "password" / "salt", 1 and 4096 rounds, 32 bytes.
  ASSERT_TRUE(platform::Pbkdf2Sha256("password", "salt", 1, 32, out));
  EXPECT_EQ(Hex(out), "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
  ASSERT_TRUE(platform::Pbkdf2Sha256("password", "salt", 4096, 32, out));
  EXPECT_EQ(Hex(out), "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
  // The empty key text, as the settings files use it, derives too.
  ASSERT_TRUE(platform::Pbkdf2Sha256("", "salt", 2, 64, out));
  EXPECT_EQ(out.size(), 64u);

  // AES-256-CBC round trip with padding; a wrong key fails or gives other bytes, never a crash.
  std::string key(32, 'k'), iv(16, 'i'), cipher, plain;
  for (std::string text : {std::string(), std::string("x"), std::string(16, 'y'), std::string(1000, 'z')}) {
    ASSERT_TRUE(platform::Aes256CbcEncrypt(key, iv, text, cipher));
    EXPECT_EQ(cipher.size(), (text.size() / 16 + 1) * 16);
    ASSERT_TRUE(platform::Aes256CbcDecrypt(key, iv, cipher, plain));
    EXPECT_EQ(plain, text);
  }
  // FIPS-197 / SP 800-38A F.2.5 first block: CBC-AES256 encrypt.
  auto unhex = [](const std::string& h) {
    std::string b;
    for (size_t i = 0; i < h.size(); i += 2) b += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return b;
  };
  ASSERT_TRUE(platform::Aes256CbcEncrypt(unhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"),
                                         unhex("000102030405060708090a0b0c0d0e0f"),
                                         unhex("6bc1bee22e409f96e93d7e117393172a"), cipher));
  EXPECT_EQ(Hex(cipher.substr(0, 16)), "f58c4c04d6e5f1ba779eabfb5f7bfbd6");
  EXPECT_TRUE(platform::RandomBytes(16, out));
  std::string again;
  EXPECT_TRUE(platform::RandomBytes(16, again));
  EXPECT_NE(out, again);
}

}  // namespace
