/*
 * Checks the two configuration readers. For CConfigFile, plain INI text is read with profile-style
 * rules: sections and keys match without regard to case, the first occurrence of a key wins, and
 * repeated sections merge. A file without a UTF-8 BOM is decoded from code page 936. For
 * CCryptConfigFile, enciphered files are written and read back, text that the INI form cannot hold
 * is refused, and unreadable files count as damaged and are moved to a numbered ".damaged-N" name
 * on the next write. Each test builds its files in its own TempDir, so no test sees another's
 * files.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "platform/fs.h"
#include "platform/text.h"
#include "settings/config_file.h"
#include "settings/crypt_format.h"
#include "settings/layout.h"
#include "tests/support/temp_dir.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// The default "<def>" differs from every stored value, so a missing key can be told apart from a
// key whose value is empty.
std::string Read(CConfigFile& f, const std::string& section, const std::string& key, const std::string& def = "<def>") {
  std::string v;
  f.ReadString(section, key, def, v);
  return v;
}

std::string Read(CCryptConfigFile& f, const std::string& section, const std::string& key,
                 const std::string& def = "<def>") {
  std::string v;
  f.ReadString(section, key, def, v);
  return v;
}

// ---- plain files ----

TEST(ConfigFile, ReadsLikeTheWindowsProfileFunctions) {
  TempDir dir;
  std::string path = dir.path() + "UpdateConfig.ini";
  // Each line of this text sets up one parsing rule that the cases below check.
  WriteFile(path,
            "; a comment line\r\n"
            "stray=before any section\r\n"
            "[Version]\r\n"
            "  VERSION =  2.1.0.7  \r\n"
            "REGION=35\r\n"
            "region=ignored, first occurrence wins\r\n"
            "QUOTED=\"  padded  \"\r\n"
            "HALF=\"open\r\n"
            "INLINE=a ; not a comment\r\n"
            "EMPTY=\r\n"
            "=no key\r\n"
            "[broken header\r\n"
            "LOST=1\r\n"
            "\r\n"
            "  [ Files ]  \r\n"
            "a.dll\r\n"
            "sub\\b.dat = x\r\n"
            "[version]\r\n"
            "EXTRA=merged\r\n");
  CConfigFile f(path);
  struct Case {
    const char* section;
    const char* key;
    const char* want;
  } cases[] = {
      {"Version", "VERSION", "2.1.0.7"},
      {"VERSION", "version", "2.1.0.7"},
      {"Version", "REGION", "35"},
      {"Version", "QUOTED", "  padded  "},
      {"Version", "HALF", "\"open"},
      {"Version", "INLINE", "a ; not a comment"},
      {"Version", "EMPTY", ""},
      {"Version", "EXTRA", "merged"},
      {"Version", "LOST", "<def>"},
      {"Version", "stray", "<def>"},
      {"Version", "missing", "<def>"},
      {"Nowhere", "VERSION", "<def>"},
  };
  // The cases show these rules. "VERSION" and "version" find the same key, and only the first
  // REGION counts. The later "[version]" section merges into "Version". Lines before any header or
  // under a broken header are dropped. Blanks around keys and values are trimmed, and quotes are
  // stripped only when they close the value, so HALF keeps its single quote. A ';' inside a value
  // stays.
  for (const auto& c : cases) EXPECT_EQ(Read(f, c.section, c.key), c.want) << c.section << "/" << c.key;

  std::list<std::string> lines;
  // "files" matches "[ Files ]" because blanks inside the brackets are trimmed. Lines come back
  // trimmed around '=', so "sub\\b.dat = x" becomes "sub\\b.dat=x".
  f.ReadSection("files", lines);
  EXPECT_EQ(lines, (std::list<std::string>{"a.dll", "sub\\b.dat=x"}));
  std::list<std::string> sections;
  f.ReadSections(sections);
  // Each section is listed once, under its first spelling. The broken header is not listed.
  EXPECT_EQ(sections, (std::list<std::string>{"Version", "Files"}));
}

TEST(ConfigFile, ReadIntegerTakesTheLeadingNumber) {
  TempDir dir;
  std::string path = dir.path() + "n.ini";
  WriteFile(path, "[N]\nplain=42\nneg= -7\nplus=+3\nlead=12abc\nword=abc\nempty=\nhex=0x10\nhuge=99999999999\ntiny=-99999999999\n");
  CConfigFile f(path);
  struct Case {
    const char* key;
    int want;
  } cases[] = {{"plain", 42}, {"neg", -7},  {"plus", 3},          {"lead", 12},          {"word", 99},
               {"empty", 99}, {"hex", 0},   {"huge", 2147483647}, {"tiny", -2147483647 - 1}, {"none", 99}};
  // Parsing takes the leading signed digits and saturates: "huge" gives 2147483647 and "tiny"
  // gives INT_MIN. "0x10" gives 0 because reading stops at 'x'. A value with no digits, an empty
  // value or a missing key returns the default 99.
  for (const auto& c : cases) EXPECT_EQ(f.ReadInteger("N", c.key, 99), c.want) << c.key;
}

TEST(ConfigFile, DecodesCodePage936UnlessUtf8Bom) {
  TempDir dir;
  // "更新" in GBK and in UTF-8.
  const std::string gbk = "\xB8\xFC\xD0\xC2", utf8 = "\xE6\x9B\xB4\xE6\x96\xB0";
  WriteFile(dir.path() + "gbk.ini", "[FILES]\n" + gbk + ".dll\n[" + gbk + "]\nMD5=" + gbk + "\n");
  WriteFile(dir.path() + "utf8.ini", "\xEF\xBB\xBF[FILES]\n" + utf8 + ".dll\n[" + utf8 + "]\nMD5=" + utf8 + "\n");
  // Both files must give the same UTF-8 text: the GBK bytes are converted from code page 936, and
  // after a BOM the bytes are taken as they stand.
  for (const char* name : {"gbk.ini", "utf8.ini"}) {
    CConfigFile f(dir.path() + name);
    std::list<std::string> lines;
    f.ReadSection("FILES", lines);
    EXPECT_EQ(lines, std::list<std::string>{utf8 + ".dll"}) << name;
    EXPECT_EQ(Read(f, utf8, "MD5"), utf8) << name;
  }
}

TEST(ConfigFile, MissingOrBinaryFileReadsAsEmpty) {
  TempDir dir;
  CConfigFile missing(dir.path() + "none.ini");
  EXPECT_EQ(Read(missing, "a", "b"), "<def>");
  EXPECT_EQ(missing.ReadInteger("a", "b", 5), 5);
  std::list<std::string> l;
  EXPECT_EQ(missing.ReadSections(l), 0);
  EXPECT_TRUE(l.empty());

  // The explicit length keeps the embedded NUL bytes. Without it the string would end at the first
  // byte.
  WriteFile(dir.path() + "bin.ini", std::string("\0\xFF\xFE[x]\0=\n\x81\n", 12));
  CConfigFile bin(dir.path() + "bin.ini");
  EXPECT_EQ(Read(bin, "x", "y"), "<def>");
}

// ---- enciphered files ----

TEST(CryptConfigFile, WritesReadBackAndCreateTheFile) {
  TempDir dir;
  std::string path = dir.path() + "sub\\UpdateRecord.dat";
  platform::CreateDirectories(dir.path() + "sub");
  const std::string chinese = "\xE6\x9B\xB4\xE6\x96\xB0";
  {
    CCryptConfigFile f(path, settings::SettingsKeyText());
    // Nothing is on disk until the first write.
    EXPECT_FALSE(f.Exists());
    // A write returns nonzero on success.
    EXPECT_NE(f.WriteInteger("2024-03-05", "IsSucceed", 1), 0);
    EXPECT_NE(f.WriteString("2024-03-05", "NewVersion", "2.0.0.1"), 0);
    EXPECT_NE(f.WriteInteger("N", "neg", -12345), 0);
    EXPECT_NE(f.WriteString("N", "padded", "  two blanks  "), 0);
    EXPECT_NE(f.WriteString("N", "quoted", "\"q\""), 0);
    EXPECT_NE(f.WriteString("N", chinese, chinese), 0);
    EXPECT_NE(f.WriteString("N", "empty", ""), 0);
    // Reads of the same object see its own writes.
    EXPECT_EQ(Read(f, "2024-03-05", "NewVersion"), "2.0.0.1");
  }
  CCryptConfigFile f(path, "");
  EXPECT_TRUE(f.Exists());
  EXPECT_FALSE(f.IsDamaged());
  EXPECT_EQ(f.ReadInteger("2024-03-05", "IsSucceed", 7), 1);
  // The section and key are matched without regard to case, as in plain files.
  EXPECT_EQ(f.ReadInteger("n", "NEG", 7), -12345);
  // Unlike plain files, enciphered values keep their surrounding blanks and quotes.
  EXPECT_EQ(Read(f, "N", "padded"), "  two blanks  ");
  EXPECT_EQ(Read(f, "N", "quoted"), "\"q\"");
  EXPECT_EQ(Read(f, "N", chinese), chinese);
  EXPECT_EQ(Read(f, "N", "empty"), "");
  EXPECT_EQ(Read(f, "N", "missing"), "<def>");

  // Overwriting keeps every other key and the key's first place.
  EXPECT_NE(f.WriteString("2024-03-05", "newversion", "2.0.0.2"), 0);
  CCryptConfigFile g(path, "");
  EXPECT_EQ(Read(g, "2024-03-05", "NewVersion"), "2.0.0.2");
  EXPECT_EQ(g.ReadInteger("2024-03-05", "IsSucceed", 7), 1);
  // The key keeps its first spelling, so the lower-case spelling used in the overwrite never
  // reaches the stored text.
  EXPECT_EQ(g.ReadAll().find("newversion"), std::string::npos);
}

TEST(CryptConfigFile, PlainValuesDoNotAppearInTheBytes) {
  TempDir dir;
  std::string path = dir.path() + "Config.dat";
  CCryptConfigFile f(path, "");
  f.WriteString("Update", "DispatchUrl", "http://dispatch.example/secret-path");
  std::string bytes = ReadFile(path);
  // Section names, keys and values must all be enciphered, not only the values.
  for (const char* s : {"Update", "DispatchUrl", "secret-path", "dispatch"})
    EXPECT_EQ(bytes.find(s), std::string::npos) << s;
  // Two writes of the same text differ: salt and IV are fresh each time.
  f.WriteString("Update", "DispatchUrl", "http://dispatch.example/secret-path");
  EXPECT_NE(ReadFile(path), bytes);
}

TEST(CryptConfigFile, RejectsWhatTheTextFormCannotHold) {
  TempDir dir;
  std::string path = dir.path() + "Config.dat";
  CCryptConfigFile f(path, "");
  f.WriteString("Update", "Version", "1.0.0.0");
  const char* bad[][3] = {
      {"Update", "Version", "1.0\n[Evil]\nx=1"}, {"Update", "Ver=sion", "x"}, {"Upd]ate", "k", "x"},
      {"", "k", "x"},                            {"Update", "", "x"},        {"Update", ";k", "x"},
  };
  for (const auto& b : bad) EXPECT_EQ(f.WriteString(b[0], b[1], b[2]), 0) << b[1];
  CCryptConfigFile g(path, "");
  EXPECT_EQ(Read(g, "Update", "Version"), "1.0.0.0");
  EXPECT_EQ(Read(g, "Evil", "x"), "<def>");
}

TEST(CryptConfigFile, DamagedFileReadsAsMissingAndIsKeptAside) {
  TempDir dir;
  std::string path = dir.path() + "Config.dat";
  std::string good;
  {
    CCryptConfigFile f(path, "");
    f.WriteString("Update", "Version", "1.2.3.4");
    good = ReadFile(path);
  }
  std::string flipped = good;
  // Changing a single bit must be detected, not decoded into altered text.
  flipped[flipped.size() / 2] ^= 0x01;
  std::string badMagic = good;
  badMagic[0] = 'X';
  std::string hugeRounds = good;
  hugeRounds[8] = '\x7F';  // highest byte of the round count
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"one bit flipped", flipped},
      {"truncated", good.substr(0, good.size() - 1)},
      {"foreign magic", badMagic},
      {"absurd round count", hugeRounds},
      {"plain INI text", "[Update]\nVersion=1.0\n"},
      {"short", "WXCF"},
  };
  // Each case is read as damaged and empty. The first write then moves the old bytes to
  // ".damaged-1" and writes a fresh file that a new reader accepts.
  for (const auto& c : cases) {
    WriteFile(path, c.bytes);
    CCryptConfigFile f(path, "");
    EXPECT_TRUE(f.IsDamaged()) << c.what;
    EXPECT_EQ(Read(f, "Update", "Version"), "<def>") << c.what;
    EXPECT_NE(f.WriteString("Update", "Version", "9.9.9.9"), 0) << c.what;
    std::string aside = path + ".damaged-1";
    EXPECT_EQ(ReadFile(aside), c.bytes) << c.what;
    CCryptConfigFile g(path, "");
    EXPECT_FALSE(g.IsDamaged());
    EXPECT_EQ(Read(g, "Update", "Version"), "9.9.9.9") << c.what;
    // Removing the moved file lets the next case expect the same ".damaged-1" name.
    platform::RemoveFile(aside);
  }

  // A second damaged file goes beside the first one kept aside, never over it.
  WriteFile(path + ".damaged-1", "first");
  WriteFile(path, "second");
  CCryptConfigFile f(path, "");
  f.WriteInteger("a", "b", 1);
  EXPECT_EQ(ReadFile(path + ".damaged-1"), "first");
  // With ".damaged-1" already taken, the numbering moves on to the next free suffix.
  EXPECT_EQ(ReadFile(path + ".damaged-2"), "second");
}

TEST(CryptConfigFile, KeyTextMatters) {
  TempDir dir;
  std::string path = dir.path() + "Config.dat";
  CCryptConfigFile f(path, "other key");
  f.WriteString("Update", "Version", "1.0.0.0");
  CCryptConfigFile empty(path, "");
  // A file enciphered under a different key text is reported as damaged rather than read.
  EXPECT_TRUE(empty.IsDamaged());
  CCryptConfigFile same(path, "other key");
  EXPECT_EQ(Read(same, "Update", "Version"), "1.0.0.0");
}

TEST(CryptConfigFile, InitializeMovesToAnotherFile) {
  TempDir dir;
  {
    CCryptConfigFile a(dir.path() + "Config.dat", "");
    a.WriteString("Update", "Version", "1.0.0.0");
    CCryptConfigFile b(dir.path() + "UserConfig.dat", "");
    b.WriteInteger("Server", "UseProxy", 0);
  }
  CCryptConfigFile f(dir.path() + "Config.dat", "");
  EXPECT_EQ(Read(f, "Update", "Version"), "1.0.0.0");
  // Initialize rebinds the object to another file. Values from the first file are no longer seen,
  // and a file that does not exist reads as empty.
  f.Initialize(dir.path() + "UserConfig.dat", "");
  EXPECT_EQ(f.ReadInteger("Server", "UseProxy", 1), 0);
  EXPECT_EQ(Read(f, "Update", "Version"), "<def>");
  f.Initialize(dir.path() + "none.dat", "");
  EXPECT_EQ(f.ReadInteger("Server", "UseProxy", 1), 1);
}

TEST(CryptConfigFile, FailedWriteLeavesTheOldFile) {
  TempDir dir;
  // The file's place is taken by a folder: nothing can be written there, and nothing is lost.
  std::string path = dir.path() + "Config.dat";
  platform::CreateDirectories(path);
  // The separator follows the one that TempDir's path ends with, so the file lands inside the
  // folder.
  WriteFile(path + (dir.path().back() == '/' ? "/" : "\\") + "keep.txt", "x");
  CCryptConfigFile f(path, "");
  EXPECT_EQ(f.WriteString("Update", "Version", "1"), 0);
  EXPECT_EQ(ReadFile(path + (dir.path().back() == '/' ? "/" : "\\") + "keep.txt"), "x");

  // A folder that does not exist: no write, no stray file.
  CCryptConfigFile g(dir.path() + "no\\such\\Config.dat", "");
  EXPECT_EQ(g.WriteString("Update", "Version", "1"), 0);
  // A failed write does not create the missing folders.
  EXPECT_FALSE(platform::PathExists(dir.path() + "no"));
}

TEST(CryptConfigFile, ImportMergesEveryKey) {
  TempDir dir;
  std::string path = dir.path() + "Config.dat";
  CCryptConfigFile f(path, "");
  f.WriteString("Update", "Version", "1.0.0.0");
  f.WriteString("Update", "Region", "35");
  EXPECT_NE(f.Import("[update]\nVersion = 2.0.0.0\nServerPort=8080\n[Server]\nWebSiteURL=http://w/\n"), 0);
  CCryptConfigFile g(path, "");
  EXPECT_EQ(Read(g, "Update", "Version"), "2.0.0.0");
  EXPECT_EQ(Read(g, "Update", "Region"), "35");
  EXPECT_EQ(g.ReadInteger("Update", "ServerPort", 0), 8080);
  EXPECT_EQ(Read(g, "Server", "WebSiteURL"), "http://w/");
  EXPECT_EQ(g.ReadAll(), "[Update]\nVersion=2.0.0.0\nRegion=35\nServerPort=8080\n[Server]\nWebSiteURL=http://w/\n");
}

}  // namespace

namespace {

// Files written by update-settings of the Linux build and of the Windows build: each build reads
// both, so settings move between the two.
TEST(CryptConfigFile, ReadsFilesOfBothBuilds) {
  for (const char* name : {"written_by_linux.dat", "written_by_windows.dat"}) {
    // The fixtures come from the source tree, whose location UPD_SOURCE_DIR supplies, and HostPath
    // turns the path into the form this build opens.
    CCryptConfigFile f(testing_support::HostPath(std::string(UPD_SOURCE_DIR "/tests/settings/fixtures/") + name), "");
    EXPECT_FALSE(f.IsDamaged()) << name;
    EXPECT_EQ(Read(f, "Update", "Version"), "2.1.0.7") << name;
    EXPECT_EQ(f.ReadInteger("Update", "ServerPort", 0), 8080) << name;
    // "更新" / "名称" = "客户端"
    EXPECT_EQ(Read(f, "\xE6\x9B\xB4\xE6\x96\xB0", "\xE5\x90\x8D\xE7\xA7\xB0"), "\xE5\xAE\xA2\xE6\x88\xB7\xE7\xAB\xAF")
        << name;
  }
}

}  // namespace
