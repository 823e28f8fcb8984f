// Installation: clean-up of set-aside files, the staged-digest check and putting files in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "settings/config_file.h"
#include "tests/support/temp_dir.h"
#include "transfer/install.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// MD5 of "hello" and of "new".
const std::string kHelloMd5 = "5d41402abc4b2a76b9719d911017c592";
const std::string kNewMd5 = "22af645d1859cb5ca6da0c484f1f37ea";

// Fills only the name and the digest of a FileEntry; the two middle fields stay empty, and the
// ReplaceFiles tests below pass an empty digest as well.
FileEntry Entry(const std::string& name, const std::string& md5) { return {name, "", "", md5}; }

// Names of every file below folder, relative to it with "/" between folders, sorted.
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> all;
  // The true flag reaches into subfolders, as the nested names in the expectations require; each
  // returned path is expected to begin with folder itself, so the substr below can cut that prefix
  // off.
  platform::FindFiles(folder, "*", true, all);
  for (auto& p : all) {
    p = p.substr(folder.size());
    // With one separator, the expected lists read the same on Windows and POSIX; for example
    // "Tool\deep\lib.dll" below folder becomes "Tool/deep/lib.dll".
    std::replace(p.begin(), p.end(), '\\', '/');
  }
  // Sorting makes the comparison independent of the order in which FindFiles walks the folders.
  std::sort(all.begin(), all.end());
  return all;
}

}  // namespace

TEST(RemoveBackupFiles, DeletesSetAsideFilesAndLeftoverCopiesBelowTheFolderAndNothingElse) {
  TempDir dir;
  const std::string& a = dir.path();
  // Gone afterwards are the ".bak" names at any depth and the copy named like
  // "a.dll.~12345_0.tmp"; the near misses "keep.bak.txt", "bak", "notes.~draft.tmp" and
  // "b.~1_x.tmp" must survive.
  for (const char* name : {"Client.exe", "Client.exe.bak", "Tool/deep/lib.dll", "Tool/deep/lib.dll.bak",
                           "Tool/a.dll.~12345_0.tmp", "keep.txt", "keep.bak.txt", "bak", "notes.~draft.tmp", "b.~1_x.tmp"})
    WriteFile(a + name, std::string("content of ") + name);
  RemoveBackupFiles(a);
  EXPECT_EQ(FilesBelow(a), (std::vector<std::string>{"Client.exe", "Tool/deep/lib.dll", "b.~1_x.tmp", "bak",
                                                     "keep.bak.txt", "keep.txt", "notes.~draft.tmp"}));
  // Client.exe still has its own content, so a ".bak" beside an existing file is deleted rather
  // than put back over it.
  EXPECT_EQ(ReadFile(a + "Client.exe"), "content of Client.exe");
}

TEST(RemoveBackupFiles, PutsBackAFileThatAKilledRunLeftOnlyUnderItsBakName) {
  // Killed between setting the file in use aside and putting the new one in its place.
  TempDir dir;
  const std::string& a = dir.path();
  WriteFile(a + "run.exe.bak", "old run");
  // The upper-case ".BAK" is handled like ".bak", and the file comes back in Tool under the name
  // without the suffix.
  WriteFile(a + "Tool/x.BAK", "old x");
  RemoveBackupFiles(a);
  // The sort is by byte value, so "Tool/x" with its capital T comes before "run.exe".
  EXPECT_EQ(FilesBelow(a), (std::vector<std::string>{"Tool/x", "run.exe"}));
  EXPECT_EQ(ReadFile(a + "run.exe"), "old run");
  EXPECT_EQ(ReadFile(a + "Tool/x"), "old x");
}

TEST(VerifyStagedFiles, AcceptsOnlyFilesWithTheirListedDigest) {
  TempDir dir;
  const std::string& s = dir.path();
  WriteFile(s + "a.dll", "hello");
  WriteFile(s + "sub/b.dat", "new");
  struct Case {
    const char* what;
    InstallList list;
    bool ok;
  } cases[] = {
      {"empty list", {}, true},
      {"all match", {Entry("a.dll", kHelloMd5), Entry("sub\\b.dat", kNewMd5)}, true},
      {"upper-case digest", {Entry("a.dll", "5D41402ABC4B2A76B9719D911017C592")}, true},
      {"content differs", {Entry("a.dll", kHelloMd5), Entry("sub\\b.dat", kHelloMd5)}, false},
      {"cut short", {Entry("a.dll", kHelloMd5.substr(0, 31))}, false},
      {"not staged", {Entry("missing.dll", kHelloMd5)}, false},
      {"no digest listed", {Entry("a.dll", "")}, false},
  };
  // The cases pin down the rules: the digest comparison ignores case, a 31-character prefix of the
  // right digest fails, an entry with no digest or no staged file fails, and an empty list passes.
  for (const auto& c : cases) EXPECT_EQ(VerifyStagedFiles(c.list, s).ok(), c.ok) << c.what;
}

TEST(ReplaceFiles, PutsChangedAndNewFilesInPlaceCreatingFolders) {
  TempDir staging, target;
  WriteFile(staging.path() + "a.dll", "new a");
  WriteFile(staging.path() + "skin/dark/x.png", "new x");
  WriteFile(target.path() + "a.dll", "old a");
  WriteFile(target.path() + "other.txt", "untouched");

  // The entry names use backslashes while the files were written with "/"; the folders skin and
  // dark do not exist in target and must be created.
  ReplaceFiles({Entry("a.dll", ""), Entry("skin\\dark\\x.png", "")}, staging.path(), target.path());

  EXPECT_EQ(ReadFile(target.path() + "a.dll"), "new a");
  EXPECT_EQ(ReadFile(target.path() + "skin/dark/x.png"), "new x");
  EXPECT_EQ(ReadFile(target.path() + "other.txt"), "untouched");
  // No temporary or set-aside file is left, and the staged files stay where they were.
  EXPECT_EQ(FilesBelow(target.path()), (std::vector<std::string>{"a.dll", "other.txt", "skin/dark/x.png"}));
  EXPECT_EQ(ReadFile(staging.path() + "a.dll"), "new a");
}

TEST(ReplaceFiles, AFileThatCannotBeStagedLeavesTheInstalledOneAndGoesOn) {
  TempDir staging, target;
  WriteFile(staging.path() + "b.dll", "new b");
  WriteFile(target.path() + "a.dll", "old a");
  WriteFile(target.path() + "b.dll", "old b");

  // a.dll was never staged: the installed copy is left as it is, and b.dll after it is still
  // replaced.
  ReplaceFiles({Entry("a.dll", ""), Entry("b.dll", "")}, staging.path(), target.path());

  EXPECT_EQ(ReadFile(target.path() + "a.dll"), "old a");
  EXPECT_EQ(ReadFile(target.path() + "b.dll"), "new b");
  EXPECT_EQ(FilesBelow(target.path()), (std::vector<std::string>{"a.dll", "b.dll"}));
}

TEST(RemoveStagingFolder, RemovesTheFolderWithEverythingInIt) {
  TempDir dir;
  // The separator is taken from the end of TempDir's path, so the nested folder is built correctly
  // on either platform.
  std::string staging = dir.path() + "UPDATE" + dir.path().back() + "Tool" + dir.path().back();
  WriteFile(staging + "a/b/c.dll", "x");
  RemoveStagingFolder(staging);
  EXPECT_FALSE(platform::PathExists(staging));
  // Only the staging folder itself goes; its parent UPDATE remains.
  EXPECT_TRUE(platform::IsDirectory(dir.path() + "UPDATE"));
}

TEST(WriteInstalledVersion, SetsTheVersionAndKeepsTheOtherSettings) {
  TempDir app;
  {
    // The inner block ends this object's life before WriteInstalledVersion opens the same
    // Config.dat.
    CCryptConfigFile config(app.path() + "Config.dat", "");
    config.WriteString("Update", "Version", "1.0.0.9");
    config.WriteString("Update", "Region", "FJ");
  }
  WriteInstalledVersion(app.path(), "1.0.0.10");
  CCryptConfigFile config(app.path() + "Config.dat", "");
  std::string version, region;
  config.ReadString("Update", "Version", "", version);
  config.ReadString("Update", "Region", "", region);
  EXPECT_EQ(version, "1.0.0.10");
  EXPECT_EQ(region, "FJ");
}

TEST(InstallFile, ACopyWhoseBytesDoNotMatchTheListedDigestNeverTakesThePlace) {
  // The staged file changed after it was checked: the copy's own digest catches it.
  TempDir staging, target;
  WriteFile(staging.path() + "a.dll", "new");
  WriteFile(target.path() + "a.dll", "old");
  struct Case {
    const char* what;
    ExpectedDigests expected;
    bool installs;
  } cases[] = {
      {"listed MD5", {kNewMd5, ""}, true},
      {"listed MD5 in capitals", {"22AF645D1859CB5CA6DA0C484F1F37EA", ""}, true},
      {"other MD5", {kHelloMd5, ""}, false},
      {"right MD5, other SHA-256", {kNewMd5, std::string(64, '0')}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The target is reset on each pass because a case that installs leaves "new" in it.
    WriteFile(target.path() + "a.dll", "old");
    auto how = InstallFile(staging.path() + "a.dll", target.path() + "a.dll", c.expected);
    EXPECT_EQ(how.ok(), c.installs);
    EXPECT_EQ(ReadFile(target.path() + "a.dll"), c.installs ? "new" : "old");
    // Whether the install succeeds or is refused, no temporary copy may remain beside a.dll.
    EXPECT_EQ(FilesBelow(target.path()), std::vector<std::string>{"a.dll"}) << "no copy is left behind";
  }
}
