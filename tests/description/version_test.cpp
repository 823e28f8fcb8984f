// Version rules and the decision whether a release applies.
#include <gtest/gtest.h>

#include "description/description.h"
#include "tests/description/description_fixture.h"

using description_test::Md5Text;
using description_test::Section;
using description_test::WriteCp936Ini;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(Version, IsNewerVersionReadsFourNumbers) {
  const struct {
    const char *a, *b;
    bool newer;
  } cases[] = {
      {"2.0.1.15", "2.0.1.9", true},
      {"2.0.1.9", "2.0.1.15", false},
      {"2.0.1.9", "2.0.1.9", false},
      {"2.1", "2.0.9.9", true},          // 2.1.0.0
      {"abc", "0.0.0.0", false},         // 0.0.0.0
      {"2.x.5.0", "1.9.9.9", true},      // 2.0.0.0
      {"1.2.3.4.5", "1.2.3.4", false},   // the rest is ignored
      {" 1. 2.\t3.4", "1.2.3.3", true},  // blanks before a number are skipped
      {"1 .9.9.9", "1.0.0.1", false},    // but not before a dot: 1.0.0.0
      {"+3.0.0.0", "2.9.9.9", true},
      {"-1.0.0.0", "0.0.0.0", false},
      {"1.-2.0.0", "1.-3.0.0", true},
      {"", "0.0.0.1", false},
      {"0.0.0.1", "", true},
      {"10.0.0.0", "9.0.0.0", true},     // numbers, not text
      {"99999999999.0.0.0", "2147483646.0.0.0", true},  // large numbers stay large
      {"-99999999999.0.0.0", "-2147483647.0.0.0", false},
      {"2.0.0.1 beta", "2.0.0.0", true},
  };
  // The streamed pair names the failing row, since one loop checks every case.
  for (const auto& c : cases) EXPECT_EQ(IsNewerVersion(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST(Version, IsTextGreaterComparesBytes) {
  const struct {
    const char *a, *b;
    bool greater;
  } cases[] = {
      {"2.0.9.0", "2.0.10.0", true}, {"2.0.10.0", "2.0.9.0", false}, {"2.0.9.0", "2.0.9.0", false},
      {"2.0.9", "2.0.9.0", false},   {"2.0.9.0", "2.0.9", true},     {"", "", false},
      {"", "1", false},              {"\xb0", "a", true},            {"A", "a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTextGreater(c.a, c.b), c.greater) << c.a << " vs " << c.b;
}

// The release's rules decide whether its files are compared at all; "a.dll" is always stale
// on disk, so the result is either {a.dll} (the release applies) or nothing.
TEST(Description, ReleaseRules) {
  const struct {
    const char* what;
    const char* version;
    const char* region;
    const char* minimum;  // nullptr: no key
    int unconditional;    // -1: no key
    const char* installedVersion;
    const char* installedRegion;
    bool applies;
  } cases[] = {
      {"newer, same region", "2.0.11.0", "35", "2.0.0.0", -1, "2.0.10.0", "35", true},
      {"not newer", "2.0.10.0", "35", nullptr, -1, "2.0.10.0", "35", false},
      {"older", "2.0.9.0", "35", nullptr, 0, "2.0.10.0", "35", false},
      {"minimum greater as text", "2.0.11.0", "35", "2.0.9.0", -1, "2.0.10.0", "35", false},
      {"minimum smaller as text", "2.0.11.0", "35", "2.0.10.0", -1, "2.0.9.0", "35", true},
      {"minimum equal", "2.0.11.0", "35", "2.0.9.0", -1, "2.0.9.0", "35", true},
      {"empty minimum", "2.0.11.0", "35", "", -1, "2.0.9.0", "35", true},
      {"unconditional, same version", "2.0.10.0", "35", nullptr, 1, "2.0.10.0", "35", true},
      {"unconditional, minimum too high", "2.0.10.0", "35", "9", 2, "2.0.10.0", "35", true},
      {"other region, older", "2.0.1.0", "B", "9.9.9.9", -1, "2.0.10.0", "A", true},
      {"region differs in case only", "1.0.0.0", "ab", nullptr, -1, "2.0.0.0", "AB", true},
      {"no version keys at all, same empty region", "", "", nullptr, -1, "", "", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir.path() + "a.dll", "old");
    // VERSION and REGION are always written, even empty. In the last row, empty against empty is
    // not newer, so nothing applies.
    std::string ini = "[Version]\nVERSION=" + std::string(c.version) + "\nREGION=" + c.region + "\n";
    if (c.minimum) ini += "MINIMUMVERSION=" + std::string(c.minimum) + "\n";
    if (c.unconditional >= 0) ini += "UNCONDITIONALUPDATE=" + std::to_string(c.unconditional) + "\n";
    // The listed digest is fixed text and a.dll holds "old", so the file counts as stale whenever
    // the release applies.
    ini += "[FILES]\na.dll\n" + Section("a.dll", "0123456789abcdef0123456789abcdef");
    WriteCp936Ini(dir.path() + "UPDATE\\UpdateConfig.ini", ini);
    // The description sits under "UPDATE\\" while dir itself is the target folder that the file
    // names are resolved against.
    InstallList got = ParseDescription(dir.path(), dir.path() + "UPDATE\\UpdateConfig.ini", c.installedVersion,
                                       c.installedRegion);
    // One entry means the release applied; zero means it was skipped before any file was compared.
    EXPECT_EQ(got.size(), c.applies ? 1u : 0u) << c.what;
  }
}

// Entries follow the order of the FILES list. same.dll is left out even though its size and time
// differ, so only the MD5 decides. new.exe, which is missing on disk, is listed.
TEST(Description, EntriesInOrderWithSectionTexts) {
  TempDir dir;
  std::string target = dir.path() + "App";  // no final separator: the parser adds it
  WriteFile(target + "\\same.dll", "same");
  WriteFile(target + "\\skin\\Skin.dat", "changed");
  // The digest of the file as written, so the same.dll section matches what is on disk.
  std::string sameMd5 = Md5Text(target + "\\same.dll");
  WriteCp936Ini(dir.path() + "UpdateConfig.ini",
                "[Version]\nVERSION=2.0.1.15\nREGION=35\nMINIMUMVERSION=2.0.0.0\nUNCONDITIONALUPDATE=0\n"
                "NEWTRAIT=uPzQwg==\nNOTIFIY=1\n"
                "[FILES]\nnew.exe\nsame.dll\nskin\\Skin.dat\n" +
                    Section("new.exe", "11111111111111111111111111111111", "1234", "t1") +
                    Section("same.dll", sameMd5, "999", "other time") +
                    Section("skin\\Skin.dat", "22222222222222222222222222222222", "7", "t3"));
  InstallList got = ParseDescription(target, dir.path() + "UpdateConfig.ini", "2.0.1.9", "35");
  // ASSERT stops the test before got[1] is indexed when the count is wrong.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Name, "new.exe");
  EXPECT_EQ(got[0].ModifyTime, "t1");
  EXPECT_EQ(got[0].Size, "1234");
  EXPECT_EQ(got[0].Md5, "11111111111111111111111111111111");
  EXPECT_EQ(got[1].Name, "skin\\Skin.dat");
  EXPECT_EQ(got[1].Size, "7");
}

TEST(Description, NothingToDo) {
  TempDir dir;
  // Missing description: empty, no error.
  EXPECT_TRUE(ParseDescription(dir.path(), dir.path() + "UpdateConfig.ini", "1.0.0.0", "35").empty());
  // An empty "FILES" section gives nothing even for an unconditional release.
  WriteCp936Ini(dir.path() + "UpdateConfig.ini", "[Version]\nVERSION=9.0.0.0\nUNCONDITIONALUPDATE=1\n[FILES]\n");
  EXPECT_TRUE(ParseDescription(dir.path(), dir.path() + "UpdateConfig.ini", "1.0.0.0", "35").empty());
  // Not an INI file at all.
  WriteFile(dir.path() + "UpdateConfig.ini", std::string("\x00\xff\xfe garbage [[[ ==", 18));
  EXPECT_TRUE(ParseDescription(dir.path(), dir.path() + "UpdateConfig.ini", "1.0.0.0", "35").empty());
}

// Chinese names arrive in code page 936 and must name the right file on disk.
TEST(Description, ChineseNamesFromCodePage936) {
  // One file is on disk with another digest, one matches its digest, and one is not on disk at
  // all.
  TempDir dir;
  const std::string stale = "组件\\说明.txt", current = "皮肤.dat", missing = "新版\\图标.ico";
  WriteFile(dir.path() + stale, "old notes");
  WriteFile(dir.path() + current, "skin");
  WriteCp936Ini(dir.path() + "UpdateConfig.ini",
                "[Version]\nVERSION=2.0.0.0\nREGION=35\n[FILES]\n" + stale + "\n" + current + "\n" + missing + "\n" +
                    Section(stale, "33333333333333333333333333333333") +
                    Section(current, Md5Text(dir.path() + current)) + Section(missing, "4444"));
  InstallList got = ParseDescription(dir.path(), dir.path() + "UpdateConfig.ini", "1.0.0.0", "35");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Name, stale);
  EXPECT_EQ(got[0].Md5, "33333333333333333333333333333333");
  // The listed digest text is carried over as written, even when it is only four characters long.
  EXPECT_EQ(got[1].Name, missing);
  EXPECT_EQ(got[1].Md5, "4444");
}
