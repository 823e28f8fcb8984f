// update-publish keygen, --sign and verify (the Linux build makes keys and signatures): the key
// files, signatures a client accepts, and a tree check that finds every kind of damage.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "description/signature.h"
#include "platform/fs.h"
#include "platform/signature.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_runner.h"

using testing_support::ReadFile;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ToolResult;
using testing_support::WriteFile;

namespace {

ToolResult Publish(const std::vector<std::string>& args) { return RunTool("update-publish", args); }

int64_t Now() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Restores the process's file creation mask.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

// A key pair and a signed release (type 1) and component list (type 5) in out/.
struct SignedTree {
  TempDir dir;
  std::string key = dir.path() + "signing.key", pub = dir.path() + "signing.pem";
  std::string src = dir.path() + "src", out = dir.path() + "out";
  std::string release = out + "/1/", component = out + "/5/";

  explicit SignedTree(std::vector<std::string> signing = {}) {
    ToolResult k = Publish({"keygen", key, pub});
    EXPECT_EQ(k.exitCode, 0) << k.err;
    WriteFile(src + "/QIRAClient.exe", "MZ client");
    WriteFile(src + "/组件/说明.txt", "中文说明");
    WriteFile(src + "/skin/Skin.dat", std::string(70000, 's'));
    std::vector<std::string> rel = {"--version", "2.0.1.15", "--sign", key}, comp = {"--component", "--type", "5", "--sign", key};
    for (auto* args : {&rel, &comp}) {
      args->insert(args->end(), signing.begin(), signing.end());
      args->push_back(src);
      args->push_back(out);
      ToolResult r = Publish(*args);
      EXPECT_EQ(r.exitCode, 0) << r.err;
    }
  }

  ToolResult Verify(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"verify", out, "--keys", pub};
    args.insert(args.end(), extra.begin(), extra.end());
    return Publish(args);
  }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

TEST(PublishKeygen, PrivateKeyOnlyForItsOwnerPublicKeyForAll) {
  TempDir dir;
  std::string key = dir.path() + "k.key", pub = dir.path() + "k.pem";
  ToolResult r;
  {
    // Even a process that lets everyone read what it creates makes a private key that only
    // its owner can read.
    ScopedUmask open(0);
    r = Publish({"keygen", key, pub});
  }
  ASSERT_EQ(r.exitCode, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(pub.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0044u);
  EXPECT_EQ(ReadFile(key).rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
  auto parsed = platform::ParsePublicKeyPem(ReadFile(pub));
  ASSERT_TRUE(parsed.ok()) << parsed.error().reason;
  // The summary names the key by the id a client computes.
  EXPECT_NE(r.out.find("new key " + parsed.value().id), std::string::npos) << r.out;

  // An existing key is never overwritten, nor half of a pair written.
  const std::string keyBefore = ReadFile(key), pubBefore = ReadFile(pub);
  std::string other = dir.path() + "other.pem";
  for (std::vector<std::string> args : {std::vector<std::string>{"keygen", key, other},
                                        std::vector<std::string>{"keygen", dir.path() + "new.key", pub}}) {
    ToolResult again = Publish(args);
    EXPECT_EQ(again.exitCode, 1) << args[1];
    EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
  }
  EXPECT_EQ(ReadFile(key), keyBefore);
  EXPECT_EQ(ReadFile(pub), pubBefore);
  EXPECT_FALSE(platform::PathExists(other));
  EXPECT_FALSE(platform::PathExists(dir.path() + "new.key"));
  EXPECT_EQ(Publish({"keygen", key}).exitCode, 2);
}

TEST(PublishSign, SignaturesAClientAccepts) {
  int64_t before = Now();
  SignedTree t({"--expires-in", "30"});
  int64_t after = Now();
  auto keys = description::LoadTrustedKeys(t.pub);
  ASSERT_TRUE(keys.ok()) << keys.error().reason;
  for (const auto& [folder, name] :
       {std::pair{t.release, std::string("UpdateConfig.ini")}, std::pair{t.component, std::string("config.ini")}}) {
    std::string bytes = ReadFile(folder + name), sigText = ReadFile(folder + name + ".sig");
    std::string served = folder == t.release ? "1/" + name : "5/" + name;
    platform::Status s = description::VerifyDescription(bytes, sigText, keys.value(), after, served);
    EXPECT_TRUE(s.ok()) << served << ": " << s.reason();
    auto sig = description::ParseSignatureFile(sigText);
    ASSERT_TRUE(sig.ok());
    EXPECT_EQ(sig.value().fields.keyId, keys.value().keys()[0].id);
    EXPECT_GE(sig.value().fields.signedAt, before);
    EXPECT_LE(sig.value().fields.signedAt, after);
    ASSERT_TRUE(sig.value().fields.expiresAt.has_value());
    EXPECT_EQ(*sig.value().fields.expiresAt - sig.value().fields.signedAt, 30 * 86400);
  }
  // Published again without --sign: no stale signature is left to mismatch.
  ToolResult r = Publish({"--version", "2.0.1.16", t.src, t.out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(platform::PathExists(t.release + "UpdateConfig.ini.sig"));
}

TEST(PublishSign, AKeyThatCannotSignPublishesNothing) {
  SignedTree t;
  const std::string before = ReadFile(t.release + "UpdateConfig.ini"), sigBefore = ReadFile(t.release + "UpdateConfig.ini.sig");
  WriteFile(t.src + "/new.dll", "new");
  for (const std::string& key : {t.pub, t.dir.path() + "none.key", t.src + "/QIRAClient.exe"}) {
    ToolResult r = Publish({"--version", "2.0.1.16", "--sign", key, t.src, t.out});
    EXPECT_EQ(r.exitCode, 1) << key;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  }
  EXPECT_EQ(ReadFile(t.release + "UpdateConfig.ini"), before);
  EXPECT_EQ(ReadFile(t.release + "UpdateConfig.ini.sig"), sigBefore);
  EXPECT_FALSE(platform::PathExists(t.release + "new.dll"));
}

TEST(PublishVerify, PassesAGoodTreeWithOneLine) {
  SignedTree t({"--expires-in", "30"});
  ToolResult r = t.Verify();
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
  EXPECT_EQ(r.out.rfind("verified " + t.out + ": 2 signed file lists and 6 files", 0), 0u) << r.out;
}

// Each kind of damage, made to a good tree: the one problem line it gives, and exit code 1.
TEST(PublishVerify, FindsEveryKindOfDamage) {
  const struct {
    const char* what;
    std::function<void(SignedTree&)> damage;
    std::vector<std::string> expected;  // the problem lines, in order
    std::vector<std::string> verifyArgs = {};
  } cases[] = {
      {"a file changed in place",
       [](SignedTree& t) { WriteFile(t.component + "QIRAClient.exe", "MZ-client"); },
       {"5/QIRAClient.exe: MD5 differs from the listed one", "5/QIRAClient.exe: SHA256 differs from the listed one"}},
      {"a missing file", [](SignedTree& t) { platform::RemoveFile(t.release + "组件/说明.txt"); }, {"1/组件/说明.txt: missing"}},
      {"a file of another size",
       [](SignedTree& t) { WriteFile(t.release + "skin/Skin.dat", std::string(70001, 's')); },
       {"1/skin/Skin.dat: SIZE 70000 listed, 70001 bytes on disk", "1/skin/Skin.dat: MD5 differs from the listed one",
        "1/skin/Skin.dat: SHA256 differs from the listed one"}},
      {"a changed description",
       [](SignedTree& t) {
         std::string d = ReadFile(t.release + "UpdateConfig.ini");
         d.replace(d.find("2.0.1.15"), 8, "2.0.1.99");
         WriteFile(t.release + "UpdateConfig.ini", d);
       },
       {"1/UpdateConfig.ini: bad signature"}},
      {"a changed signature",
       [](SignedTree& t) {
         std::string s = ReadFile(t.component + "config.ini.sig");
         size_t at = s.find("signature: ") + 20;
         s[at] = s[at] == 'A' ? 'B' : 'A';
         WriteFile(t.component + "config.ini.sig", s);
       },
       {"5/config.ini: bad signature"}},
      {"a signature of another type's list",
       [](SignedTree& t) {
         // Type 5's genuine list and files, served as type 7's.
         for (const char* f : {"config.ini", "config.ini.sig", "QIRAClient.exe", "skin/Skin.dat", "组件/说明.txt"})
           WriteFile(t.out + "/7/" + f, ReadFile(t.component + f));
       },
       {"7/config.ini: signed for 5/config.ini, not 7/config.ini"}},
      {"a missing signature",
       [](SignedTree& t) { platform::RemoveFile(t.release + "UpdateConfig.ini.sig"); },
       {"1/UpdateConfig.ini: missing signature 1/UpdateConfig.ini.sig"}},
      {"a signature without its list",
       [](SignedTree& t) { WriteFile(t.out + "/3/UpdateConfig.ini.sig", ReadFile(t.release + "UpdateConfig.ini.sig")); },
       {"3/UpdateConfig.ini.sig: no UpdateConfig.ini beside it"}},
      {"a key that is not trusted",
       [](SignedTree& t) {
         platform::RemoveFile(t.pub);
         ToolResult k = Publish({"keygen", t.dir.path() + "other.key", t.pub});
         EXPECT_EQ(k.exitCode, 0) << k.err;
       },
       {"1/UpdateConfig.ini: unknown key ", "5/config.ini: unknown key "}},
  };
  for (const auto& c : cases) {
    SignedTree t({"--expires-in", "30"});
    c.damage(t);
    ToolResult r = t.Verify(c.verifyArgs);
    EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.out << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), c.expected.size()) << c.what << "\n" << r.out;
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.expected[i], 0), 0u) << c.what << ": " << lines[i];
    EXPECT_EQ(Lines(r.err).size(), 1u) << c.what << ": " << r.err;
  }
}

TEST(PublishVerify, ExpiredAsOfTheTimeAsked) {
  SignedTree t({"--expires-in", "1"});
  // The two lists were signed one after the other: each has its own expiry.
  std::vector<std::string> expected;
  int64_t first = INT64_MAX, last = 0;
  for (const std::string served : {"1/UpdateConfig.ini", "5/config.ini"}) {
    auto sig = description::ParseSignatureFile(ReadFile(t.out + "/" + served + ".sig"));
    ASSERT_TRUE(sig.ok());
    int64_t expires = *sig.value().fields.expiresAt;
    EXPECT_EQ(expires - sig.value().fields.signedAt, 86400);
    first = std::min(first, expires);
    last = std::max(last, expires);
    expected.push_back(served + ": expired at " + description::FormatUtcTime(expires));
  }
  EXPECT_EQ(t.Verify({"--at", description::FormatUtcTime(first - 1)}).exitCode, 0);
  ToolResult r = t.Verify({"--at", description::FormatUtcTime(last)});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Lines(r.out), expected) << r.out;
  EXPECT_EQ(t.Verify({"--at", "tomorrow"}).exitCode, 2);
}
