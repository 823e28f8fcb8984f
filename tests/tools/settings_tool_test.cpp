// update-settings: what it writes the updater reads, and every failure is one line and a status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/config_file.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_runner.h"

using testing_support::ReadFile;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// The tests compare tool output and updater reads against this constant, so its bytes must be the
// ones the tool writes back unchanged.
const std::string kChinese = "\xE6\x9B\xB4\xE6\x96\xB0";  // "更新"

TEST(SettingsTool, SetGetDumpImportRoundTrip) {
  TempDir dir;
  std::string file = dir.path() + "Config.dat";
  EXPECT_EQ(RunTool("update-settings", {"set", file, "Update", "Version", "2.1.0.7"}).exitCode, 0);
  EXPECT_EQ(RunTool("update-settings", {"set", file, kChinese, kChinese, kChinese + " x"}).exitCode, 0);
  // The section and key are asked for in a different letter case than they were set in, so lookup
  // must ignore ASCII case; the value comes back followed by a line end.
  auto got = RunTool("update-settings", {"get", file, "update", "VERSION"});
  EXPECT_EQ(got.exitCode, 0);
  EXPECT_EQ(got.out, "2.1.0.7\n");
  EXPECT_EQ(RunTool("update-settings", {"get", file, kChinese, kChinese}).out, kChinese + " x\n");

  // Import: UTF-8 with a byte-order mark and code page 936 both arrive as the same names.
  auto imp = RunTool("update-settings", {"import", file},
                     "\xEF\xBB\xBF[Update]\r\nServerPort = 8080\r\n; comment\r\n[Server]\r\nWebSiteURL=http://w/\r\n");
  EXPECT_EQ(imp.exitCode, 0) << imp.err;
  EXPECT_EQ(RunTool("update-settings", {"import", file}, "[\xB8\xFC\xD0\xC2]\nGBK=1\n").exitCode, 0);

  // What the tool wrote, the updater's reader reads.
  CCryptConfigFile f(file, "");
  // Reading 8080 shows that the import dropped the spaces around '=' and the CRLF line ends, so
  // the plain integer parse succeeds.
  EXPECT_EQ(f.ReadInteger("Update", "ServerPort", 0), 8080);
  // The section imported from code page 936 bytes is found under kChinese, so the import converted
  // its name to UTF-8.
  EXPECT_EQ(f.ReadInteger(kChinese, "GBK", 0), 1);
  auto dump = RunTool("update-settings", {"dump", file});
  EXPECT_EQ(dump.exitCode, 0);
  // The import merged into the existing file: the earlier Version stays first, and the imported
  // comment line and byte-order mark are gone. Sections and keys keep the order in which they
  // first appeared.
  EXPECT_EQ(dump.out, "[Update]\nVersion=2.1.0.7\nServerPort=8080\n[" + kChinese + "]\n" + kChinese + "=" + kChinese +
                          " x\nGBK=1\n[Server]\nWebSiteURL=http://w/\n");

  // A missing key or file: nothing printed, status 1.
  auto missing = RunTool("update-settings", {"get", file, "Update", "Nope"});
  // Status 1 means "not there", which keeps it apart from status 2, the usage or file error
  // checked in the last test.
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(RunTool("update-settings", {"get", dir.path() + "none.dat", "a", "b"}).exitCode, 1);
  EXPECT_EQ(RunTool("update-settings", {"dump", dir.path() + "none.dat"}).exitCode, 1);
  // An empty value is a value.
  RunTool("update-settings", {"set", file, "Update", "Region", ""});
  // Status 0 rather than 1 shows that a key set to nothing still exists.
  EXPECT_EQ(RunTool("update-settings", {"get", file, "Update", "Region"}).exitCode, 0);
}

TEST(SettingsTool, KeyTextOption) {
  TempDir dir;
  std::string file = dir.path() + "Other.dat";
  // --key is accepted both before the command and after its arguments.
  EXPECT_EQ(RunTool("update-settings", {"--key", "k1", "set", file, "a", "b", "c"}).exitCode, 0);
  EXPECT_EQ(RunTool("update-settings", {"get", file, "a", "b", "--key", "k1"}).out, "c\n");
  CCryptConfigFile f(file, "k1");
  // The default 5 comes back because "c" does not parse as an integer.
  EXPECT_EQ(f.ReadInteger("a", "b", 5), 5);  // "c" is no number
  // The reader opened with k1 finds the file intact, so the tool's --key text is the same key the
  // reader uses.
  EXPECT_FALSE(f.IsDamaged());
}

TEST(SettingsTool, ErrorsAreOneLineAndChangeNothing) {
  TempDir dir;
  std::string good = dir.path() + "Config.dat", damaged = dir.path() + "Damaged.dat";
  // The later byte comparison needs this file to exist and hold a valid entry.
  ASSERT_EQ(RunTool("update-settings", {"set", good, "Update", "Version", "1.0.0.0"}).exitCode, 0);
  std::string goodBytes = ReadFile(good);
  WriteFile(damaged, "not a settings file");
  struct Case {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"no command", {}},
      {"unknown command", {"erase", good}},
      {"missing argument", {"get", good, "Update"}},
      {"too many arguments", {"dump", good, "x"}},
      {"--key without text", {"get", good, "Update", "Version", "--key"}},
      {"wrong key text", {"--key", "wrong", "set", good, "Update", "Version", "2"}},
      {"damaged get", {"get", damaged, "a", "b"}},
      {"damaged set", {"set", damaged, "a", "b", "c"}},
      {"damaged import", {"import", damaged}},
      {"line break in value", {"set", good, "Update", "Version", "1\n[x]"}},
      {"= in key", {"set", good, "Update", "a=b", "c"}},
      {"unwritable path", {"set", dir.path() + "no" + dir.path().back() + "such" + dir.path().back() + "x.dat", "a", "b", "c"}},
  };
  for (const auto& c : cases) {
    // Every case gets a valid import text on stdin, so the import cases can fail only because of
    // the damaged target.
    auto r = RunTool("update-settings", c.args, "[a]\nb=c\n");
    EXPECT_EQ(r.exitCode, 2) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    // One whole line naming the tool: a message without its line end runs into the shell's prompt.
    EXPECT_EQ(r.err.rfind("update-settings: ", 0), 0u) << c.what << ": " << r.err;
    // The first line end must be the last byte. An empty message alone would pass this check,
    // because npos equals size() - 1 wrapped around.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what << ": " << r.err;
  }
  // Neither the wrong key nor the rejected line break nor the '=' in the key rewrote the good
  // file.
  EXPECT_EQ(ReadFile(good), goodBytes);
  EXPECT_EQ(ReadFile(damaged), "not a settings file");
  EXPECT_EQ(ReadFile(damaged + ".damaged-1"), "<missing>");
}

}  // namespace
