// Which listed files differ from the installed and the staged ones.
#include <gtest/gtest.h>

#include <list>

#include "description/compare.h"
#include "settings/config_file.h"
#include "settings/layout.h"
#include "tests/description/description_fixture.h"

using description_test::Md5Text;
using description_test::Section;
using description_test::WriteCp936Ini;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

std::vector<std::string> Names(const InstallList& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.Name);
  return out;
}

const std::string kAbc = "900150983cd24fb0d6963f7d28e17f72";  // MD5 of "abc"

}  // namespace

// One rule for the updater and update-publish: the names a release may list, and the reason
// each refused one gives.
TEST(Compare, EntryNamesThatStayInsideTheFolder) {
  const struct {
    std::string name;
    const char* why;  // a word of the reason; nullptr: the name is used
  } cases[] = {
      {"a.dll", nullptr},             {"skin\\Skin.dat", nullptr},      {"skin/Skin.dat", nullptr},
      {"..a\\b", nullptr},            {"\xE8\xAF\xB4\xE6\x98\x8E.txt", nullptr},  {"CONFIG.sys", nullptr},
      {"COM10", nullptr},             {"LPTX.txt", nullptr},            {"nul_", nullptr},
      {"con\\x.dll", "device"},       {"", "empty"},                    {"..", "leaves"},
      {"..\\Other\\x.dll", "leaves"}, {"../x.dll", "leaves"},           {"a\\..\\..\\x", "leaves"},
      {"a/../b", "leaves"},           {"a\\..", "leaves"},              {"\\Windows\\x.dll", "absolute"},
      {"/etc/passwd", "absolute"},    {"C:\\x.dll", "\":\""},            {"C:x.dll", "\":\""},
      {"\\\\host\\share\\x", "absolute"}, {"a\\\\b", "empty"},            {"a.dll:evil", "alternate data stream"},
      {"a.dll::$DATA", "alternate"},  {std::string("a\0b", 3), "0x00"}, {"a\x01.dll", "0x01"},
      {"a\tb", "0x09"},               {"a\x7F", "0x7f"},                {"a?.dll", "\"?\""},
      {"a*.dll", "\"*\""},            {"a<b", "\"<\""},                  {"a|b", "\"|\""},
      {"a\"b", "\"\"\""},             {"CON", "device"},                {"nul", "device"},
      {"Aux.txt", "device"},          {"prn.tar.gz", "device"},         {"sub\\COM1.dll", "device"},
      {"com0", "device"},             {"LpT9\\x", "device"},            {"CONIN$", "device"},
      {"conout$.log", "device"},      {"NUL .txt", "device"},           {"a.", "dot"},
      {"a ", "blank"},                {"sub.\\a.dll", "dot"},           {"sub \\a.dll", "blank"},
      {".", "dot"},                   {".\\a", "dot"},                  {"a\\...\\b", "dot"},
  };
  for (const auto& c : cases) {
    std::string why = settings::RefuseRelativeName(c.name);
    EXPECT_EQ(IsValidEntryName(c.name), c.why == nullptr) << '"' << c.name << "\": " << why;
    if (c.why) EXPECT_NE(why.find(c.why), std::string::npos) << '"' << c.name << "\": " << why;
  }
}

// One description, every rule of the file-by-file choice.
TEST(Compare, SelectFilesRules) {
  TempDir dir;
  std::string base = dir.path() + "App\\";
  WriteFile(base + "match.dll", "abc");          // listed digest, other size and time: not fetched
  WriteFile(base + "changed.dll", "abd");        // other digest: fetched
  WriteFile(base + "nomd5.dll", "abc");          // section without "MD5": fetched
  WriteFile(base + "upper.dll", "abc");          // digest in upper case: matches all the same
  WriteFile(base + "skin\\Skin.dat", "abc");     // subfolder, matching
  WriteFile(dir.path() + "x.dll", "abc");        // outside the base folder
  std::string ini = "[FILES]\n";
  const char* names[] = {"match.dll", "changed.dll", "gone.dll", "nomd5.dll", "upper.dll", "skin\\Skin.dat",
                         "..\\x.dll", "\\Windows\\x.dll", "C:\\x.dll", "x.dll:s", "AUX.dll"};
  for (const char* n : names) ini += std::string(n) + "\n";
  ini += Section("match.dll", kAbc, "12345", "never compared") + Section("changed.dll", kAbc) +
         "[gone.dll]\nSIZE=10\n" + "[nomd5.dll]\nSIZE=3\n" + Section("upper.dll", "900150983CD24FB0D6963F7D28E17F72") +
         Section("skin\\Skin.dat", kAbc) + Section("..\\x.dll", "0") + Section("C:\\x.dll", "0");
  WriteCp936Ini(dir.path() + "d.ini", ini);
  CConfigFile description(dir.path() + "d.ini");
  std::list<std::string> list(std::begin(names), std::end(names));
  list.push_back("");
  Refusals refused;
  InstallList got = SelectFiles(description, list, base, &refused);
  EXPECT_EQ(Names(got), (std::vector<std::string>{"changed.dll", "gone.dll", "nomd5.dll"}));
  ASSERT_EQ(got.size(), 3u);
  // Each refused name once, with its reason, for the run log; the list as a whole stands.
  ASSERT_EQ(refused.names.size(), 6u);
  EXPECT_EQ(refused.names[0].rfind("..\\x.dll: ", 0), 0u) << refused.names[0];
  EXPECT_EQ(refused.names[3].rfind("x.dll:s: ", 0), 0u) << refused.names[3];
  EXPECT_EQ(refused.names[4].rfind("AUX.dll: ", 0), 0u) << refused.names[4];
  EXPECT_TRUE(refused.list.empty());
  EXPECT_EQ(got[0].Md5, kAbc);  // the listed digest, not the computed one
  EXPECT_EQ(got[1].Size, "10");
  EXPECT_EQ(got[1].Md5, "");
  EXPECT_EQ(got[2].Md5, "");
}

// A list longer than any release is refused as a whole, with its reason; one at the bound stands.
TEST(Compare, ListWithTooManyEntriesIsRefused) {
  TempDir dir;
  CConfigFile description(dir.path() + "none.ini");
  std::list<std::string> names;
  for (size_t i = 0; i < kMaxListEntries; ++i) names.push_back("f" + std::to_string(i));
  Refusals atBound;
  EXPECT_EQ(SelectFiles(description, names, dir.path(), &atBound).size(), kMaxListEntries);
  EXPECT_TRUE(atBound.list.empty());
  names.push_back("one-more");
  Refusals over;
  EXPECT_TRUE(SelectFiles(description, names, dir.path(), &over).empty());
  EXPECT_NE(over.list.find("100001 entries"), std::string::npos) << over.list;
}

// Many files hashed at once still give the answer in the order of the names.
TEST(Compare, OrderKeptAcrossManyFiles) {
  TempDir dir;
  std::string ini = "[FILES]\n", sections;
  std::vector<std::string> want;
  std::list<std::string> names;
  for (int i = 0; i < 60; ++i) {
    std::string name = "f" + std::to_string(i) + ".bin";
    // Sizes vary so that larger files are not all at one end of the list.
    std::string content(static_cast<size_t>((i * 7919) % 200000), static_cast<char>('a' + i % 26));
    WriteFile(dir.path() + name, content);
    bool stale = i % 3 == 1;
    sections += Section(name, stale ? std::string(32, '0') : Md5Text(dir.path() + name));
    if (stale) want.push_back(name);
    names.push_back(name);
  }
  // A name listed twice is judged twice, and both times alike.
  names.push_back("f1.bin");
  want.push_back("f1.bin");
  WriteCp936Ini(dir.path() + "d.ini", ini + sections);
  CConfigFile description(dir.path() + "d.ini");
  EXPECT_EQ(Names(SelectFiles(description, names, dir.path())), want);
}

TEST(Compare, ComputeDigestsKeepsOrderAndMarksUnreadable) {
  TempDir dir;
  WriteFile(dir.path() + "a", "abc");
  WriteFile(dir.path() + "b", "");
  std::vector<std::string> paths = {dir.path() + "a", dir.path() + "missing", dir.path() + "b", dir.path(),
                                    dir.path() + "a"};
  EXPECT_EQ(ComputeDigests(paths),
            (std::vector<std::string>{kAbc, "", "d41d8cd98f00b204e9800998ecf8427e", "", kAbc}));
  EXPECT_TRUE(ComputeDigests({}).empty());
}

TEST(Compare, ComponentListLeavesOutExeForType5) {
  TempDir dir;
  std::string staging = dir.path() + "UPDATE\\Tool\\", target = dir.path() + "Tool\\";
  // Section names ignore letter case, so "tool.exe" and "TOOL.EXE" cannot share one list.
  WriteCp936Ini(staging + "config.ini", Section("bin\\tool.exe", kAbc) + Section("bin\\tool.exe.config", kAbc) +
                                             Section("TOOL.EXE", kAbc) + Section("app.exe.manifest", kAbc) +
                                             Section("lib.dll", kAbc) + Section("ok.dat", kAbc));
  WriteFile(target + "ok.dat", "abc");
  EXPECT_EQ(Names(SelectComponentFiles(staging, target, 5)), (std::vector<std::string>{"TOOL.EXE", "lib.dll"}));
  EXPECT_EQ(Names(SelectComponentFiles(staging, target, 2)),
            (std::vector<std::string>{"bin\\tool.exe", "bin\\tool.exe.config", "TOOL.EXE", "app.exe.manifest", "lib.dll"}));
  // No component list: nothing.
  EXPECT_TRUE(SelectComponentFiles(dir.path() + "none\\", target, 2).empty());
}

TEST(Compare, SelectMissingFilesSkipsWhatIsStaged) {
  TempDir dir;
  std::string staging = dir.path() + "UPDATE\\";
  WriteFile(staging + "ready.dll", "abc");
  WriteFile(staging + "sub\\wrong.dll", "abd");
  WriteFile(staging + "说明.txt", "abc");
  WriteFile(staging + "upper.dll", "abc");
  InstallList list = {{"ready.dll", "t", "3", kAbc},
                      {"upper.dll", "t", "3", "900150983CD24FB0D6963F7D28E17F72"},
                      {"sub\\wrong.dll", "t", "3", kAbc},
                      {"absent.dll", "t", "3", kAbc},
                      {"说明.txt", "t", "3", kAbc},
                      {"empty-md5.dll", "t", "0", ""}};
  EXPECT_EQ(SelectMissingFiles(list, staging),
            (DownloadList{"sub\\wrong.dll", "absent.dll", "empty-md5.dll"}));
  EXPECT_EQ(list.size(), 6u);  // the install list itself is unchanged
  EXPECT_TRUE(SelectMissingFiles({}, staging).empty());
}
