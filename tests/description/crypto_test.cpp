// File digests and the Base64 decoding of release notes.
#include <gtest/gtest.h>

#include "platform/strings.h"
#include "platform/md5.h"
#include "tests/support/temp_dir.h"

using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

std::string Md5Of(const std::string& path) {
  CMD5 md5;
  std::string digest = "untouched";
  EXPECT_TRUE(md5.GetFileMD5(path, digest)) << path;
  return digest;
}

}  // namespace

TEST(Md5, Rfc1321Vectors) {
  TempDir dir;
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    std::string path = dir.path() + "v.bin";
    WriteFile(path, c.text);
    EXPECT_EQ(Md5Of(path), c.digest) << '"' << c.text << '"';
  }
}

TEST(Md5, FileLargerThanOneReadBlock) {
  TempDir dir;
  std::string bytes((5 << 20) / 2 + 7, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 31 + (i >> 12)) & 0xff);
  WriteFile(dir.path() + "big.bin", bytes);
  EXPECT_EQ(Md5Of(dir.path() + "big.bin"), "28f18b9f6a2311b42f871b0ab1320b64");
}

TEST(Md5, NonAsciiPathAndSubfolder) {
  TempDir dir;
  std::string path = dir.path() + "皮肤" + "\\" + "说明.txt";
  WriteFile(path, "abc");
  EXPECT_EQ(Md5Of(path), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, UnreadableGivesNothing) {
  TempDir dir;
  for (std::string path : {dir.path() + "missing.bin", dir.path()}) {
    CMD5 md5;
    std::string digest = "stale";
    EXPECT_FALSE(md5.GetFileMD5(path, digest)) << path;
    EXPECT_EQ(digest, "") << path;
  }
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"Zg==", "f"},         {"Zm8=", "fo"},         {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"}, {"Zm9vYmE=", "fooba"}, {"Zm9vYmFy", "foobar"},
  };
  for (const auto& [in, want] : cases) {
    std::string out = "stale";
    EXPECT_TRUE(platform::DecodeBase64(in, out)) << in;
    EXPECT_EQ(out, want) << in;
  }
}

TEST(Base64, BinaryAndWhiteSpace) {
  std::string out;
  ASSERT_TRUE(platform::DecodeBase64("/+8A", out));
  EXPECT_EQ(out, std::string("\xff\xef\x00", 3));
  // Notes wrapped over several lines, with CR LF and a trailing line break.
  ASSERT_TRUE(platform::DecodeBase64(" Zm9v\r\nYmFy\n\tZg==\r\n", out));
  EXPECT_EQ(out, "foobarf");
  // Code page 936 bytes of "更新" survive untouched.
  ASSERT_TRUE(platform::DecodeBase64("uPzQwg==", out));
  EXPECT_EQ(out, "\xb8\xfc\xd0\xc2");
}

TEST(Base64, BadInputFailsCleanly) {
  const char* cases[] = {
      "Zg",        // missing padding
      "Zg=",       // short padding
      "Z===",      // one digit cannot carry a byte
      "====",      // padding only
      "=Zg=",      // padding first
      "Zm9vY",     // dangling digit
      "Zm9v!",     // not a Base64 digit
      "Zm9v-_==",  // the URL-safe alphabet is not this one
      "Zg==Zg==",  // data after padding
      "Zg===",     // too much padding
      "Zm8=A",     // data after padding
      "\x80\xff",  // high bytes
  };
  for (const char* in : cases) {
    std::string out = "stale";
    EXPECT_FALSE(platform::DecodeBase64(in, out)) << in;
    EXPECT_EQ(out, "") << in;
  }
  // A NUL inside the text is no digit either.
  std::string out;
  EXPECT_FALSE(platform::DecodeBase64(std::string("Zm\0v", 4), out));
}
