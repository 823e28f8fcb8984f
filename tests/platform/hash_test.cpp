// Incremental SHA-256 and MD5: published vectors, any split of the input, one read of a file
// feeding both digests.
#include <gtest/gtest.h>

#include <string>

#include "platform/sha256.h"
#include "tests/support/temp_dir.h"

using platform::Hasher;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

struct Vector {
  std::string input;
  const char* sha256;
  const char* md5;
};

// FIPS 180-2 / RFC 1321 examples, and a million "a" (several internal blocks, one Update).
const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", "d41d8cd98f00b204e9800998ecf8427e"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", "900150983cd24fb0d6963f7d28e17f72"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1", "8215ef0796a20bcaaae116d3876c664a"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
     "7707d6ae4e027c70eea2a935c2296f21"},
};

// Bytes that differ from block to block, longer than one read of HashFile.
std::string PatternBytes() {
  std::string bytes((5 << 20) / 2 + 7, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 31 + (i >> 12)) & 0xff);
  return bytes;
}

}  // namespace

TEST(Hasher, PublishedVectorsInOnePiece) {
  for (const auto& v : kVectors) {
    Hasher sha = Hasher::Sha256(), md5 = Hasher::Md5();
    sha.Update(v.input);
    md5.Update(v.input);
    EXPECT_EQ(sha.Final(), v.sha256) << v.input.substr(0, 60);
    EXPECT_EQ(md5.Final(), v.md5) << v.input.substr(0, 60);
  }
}

TEST(Hasher, AnySplitGivesTheSameDigest) {
  // Pieces that straddle the 64-byte block boundary in every way, including empty ones.
  const std::string& input = kVectors[3].input;
  for (size_t piece : {1u, 7u, 63u, 64u, 65u, 4096u, 333333u}) {
    Hasher sha = Hasher::Sha256(), md5 = Hasher::Md5();
    for (size_t at = 0; at < input.size(); at += piece) {
      std::string_view part = std::string_view(input).substr(at, piece);
      sha.Update(part.data(), part.size());
      md5.Update(part);
      sha.Update("", 0);
    }
    EXPECT_EQ(sha.Final(), kVectors[3].sha256) << piece;
    EXPECT_EQ(md5.Final(), kVectors[3].md5) << piece;
  }
}

TEST(Hasher, FinalEndsTheHasher) {
  Hasher sha = Hasher::Sha256();
  sha.Update("abc");
  std::string raw = sha.FinalBytes();
  ASSERT_EQ(raw.size(), 32u);
  EXPECT_EQ(static_cast<unsigned char>(raw[0]), 0xba);
  EXPECT_EQ(static_cast<unsigned char>(raw[31]), 0xad);
  sha.Update("abc");
  EXPECT_EQ(sha.Final(), "");
  // A moved-from hasher gives nothing either, and the moved-to one carries on.
  Hasher md5 = Hasher::Md5();
  md5.Update("a");
  Hasher moved = std::move(md5);
  moved.Update("bc");
  EXPECT_EQ(md5.Final(), "");
  EXPECT_EQ(moved.Final(), kVectors[1].md5);
  EXPECT_EQ(platform::Sha256Bytes("abc"), raw);
}

TEST(HashFile, OneReadFeedsEveryHasher) {
  TempDir dir;
  WriteFile(dir.path() + "big.bin", PatternBytes());
  Hasher sha = Hasher::Sha256(), md5 = Hasher::Md5();
  Hasher* both[] = {&sha, &md5};
  ASSERT_TRUE(platform::HashFile(dir.path() + "big.bin", both).ok());
  EXPECT_EQ(sha.Final(), "1c91a1a19c0de5a74e18da79e6c0b13f80fd7f37fb1553710af2ea6a1952464c");
  EXPECT_EQ(md5.Final(), "28f18b9f6a2311b42f871b0ab1320b64");
  auto digest = platform::Sha256OfFile(dir.path() + "big.bin");
  ASSERT_TRUE(digest.ok()) << digest.error().reason;
  EXPECT_EQ(digest.value(), "1c91a1a19c0de5a74e18da79e6c0b13f80fd7f37fb1553710af2ea6a1952464c");
}

TEST(HashFile, NonAsciiPathAndEmptyFile) {
  TempDir dir;
  WriteFile(dir.path() + "皮肤\\说明.txt", "");
  auto digest = platform::Sha256OfFile(dir.path() + "皮肤\\说明.txt");
  ASSERT_TRUE(digest.ok()) << digest.error().reason;
  EXPECT_EQ(digest.value(), kVectors[0].sha256);
}

TEST(HashFile, UnreadableIsAFileSystemErrorNamingThePath) {
  TempDir dir;
  for (std::string path : {dir.path() + "missing.bin", dir.path()}) {
    auto digest = platform::Sha256OfFile(path);
    ASSERT_FALSE(digest.ok()) << path;
    EXPECT_EQ(digest.error().code, platform::ErrorCode::FileSystem);
    EXPECT_NE(digest.error().reason.find(path), std::string::npos) << digest.error().reason;
  }
}
