/*
 * Tests command-line parsing, the run mode chosen from it and the checks on the "-d:" folder name.
 * A table of Case rows drives one parameterized test, each row giving arguments and the expected
 * silent flag, update type, folder name and mode. Separate tests cover cutting the folder name by
 * characters, the names IsSafeFolderName accepts and refuses, and when UsesFolderName says a run
 * uses the folder at all.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// what also becomes the test's name, so each row needs a distinct one.
struct Case {
  const char* what;
  std::vector<std::string> args;
  bool silent;
  int32_t type;
  std::string folder;
  RunMode mode;
};

class CommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLine, ReadsOptionsAndChoosesMode) {
  const Case& c = GetParam();
  StartOptions o = ParseCommandLine(c.args);
  EXPECT_EQ(o.silent, c.silent);
  EXPECT_EQ(o.updateType, c.type);
  EXPECT_EQ(o.folderName, c.folder);
  EXPECT_EQ(ChooseRunMode(o), c.mode);
}

// Longer than the 260-character cut, so the row can show the folder name being shortened.
const std::string k300(300, 'x');

// Per the rows, a silent run with type 1 gets Notify, a silent run with any other type Background,
// and every non-silent run Interactive. "-s", "-" and an empty argument count as silent while
// "-silently" does not. An 11-digit "-t:" value leaves the type at 1, and 9999999999 is held at
// INT32_MAX (2147483647).
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(
        Case{"none", {}, false, 1, "", RunMode::Interactive},
        Case{"dialog for a component", {"-t:5", "-d:Plugin"}, false, 5, "Plugin", RunMode::Interactive},
        Case{"silent alone", {"-silent"}, true, 1, "", RunMode::Notify},
        Case{"upper case", {"-SILENT", "-T:3", "-D:Plugin"}, true, 3, "Plugin", RunMode::Background},
        Case{"-s", {"-s"}, true, 1, "", RunMode::Notify},
        Case{"lone hyphen", {"-"}, true, 1, "", RunMode::Notify},
        Case{"empty argument", {""}, true, 1, "", RunMode::Notify},
        Case{"-silently is ignored", {"-silently"}, false, 1, "", RunMode::Interactive},
        Case{"-t:0", {"-s", "-t:0"}, true, 0, "", RunMode::Background},
        Case{"-t:abc", {"-s", "-t:abc"}, true, 0, "", RunMode::Background},
        Case{"-t:-2", {"-s", "-t:-2"}, true, -2, "", RunMode::Background},
        Case{"ten characters only", {"-t:00000000012"}, false, 1, "", RunMode::Interactive},
        Case{"leading blanks and sign", {"-t:  +7x"}, false, 7, "", RunMode::Interactive},
        Case{"beyond 32 bits clamps", {"-t:9999999999"}, false, INT32_MAX, "", RunMode::Interactive},
        Case{"later options override", {"-t:1", "-t:2", "-silent"}, true, 2, "", RunMode::Background},
        Case{"-t: with nothing after it", {"-t:"}, false, 1, "", RunMode::Interactive},
        Case{"-d: with nothing after it", {"-d:A", "-d:"}, false, 1, "A", RunMode::Interactive},
        Case{"folder cut to 260", {"-d:" + k300}, false, 1, std::string(260, 'x'), RunMode::Interactive},
        Case{"folder kept unchanged", {"-d:\"A B\\\""}, false, 1, "\"A B\\\"", RunMode::Interactive},
        Case{"unknown arguments ignored", {"/x", "-q", "abcd"}, false, 1, "", RunMode::Interactive}),
    [](const auto& info) {
      std::string n = info.param.what;
      // Test names may hold only letters, digits and underscores, so every other character becomes
      // '_'.
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(CommandLine, FolderCutCountsCharactersNotBytes) {
  std::string chinese;
  // Each repetition adds one three-byte UTF-8 character, so a cut at 260 characters leaves 780
  // bytes, not 260.
  for (int i = 0; i < 300; ++i) chinese += "\xE7\xBB\x84";  // one CJK character, 3 bytes
  StartOptions o = ParseCommandLine({"-d:" + chinese});
  EXPECT_EQ(o.folderName.size(), 260u * 3);
}

TEST(FolderName, RefusesNamesThatLeaveTheApplicationFolder) {
  // Besides names that climb out or are absolute, this refuses ones Windows would read as another
  // name: trailing dots or blanks, a ":" stream, device names and doubled separators.
  for (const char* bad : {"..", "..\\..", "a\\..\\..\\b", "../x", "a/..", "\\Windows", "/etc", "C:\\x", "c:",
                          // What Windows would read as another folder or as a device.
                          "x..", "...", "Tool ", "Tool:s", "CON", "aux.d", "Tool\\\\", "a\\\\b", "T\x01"})
    EXPECT_FALSE(IsSafeFolderName(bad)) << bad;
  // An empty name and one trailing separator are accepted, as are dots inside a name and names
  // merely starting like a device.
  for (const char* good : {"", "Tool", "Tool\\", "Tool/", "a\\b", "..x", "a.b", "CONSOLE"})
    EXPECT_TRUE(IsSafeFolderName(good)) << good;
}

}  // namespace
}  // namespace app

// Declared outside namespace app, so its calls are qualified and its own local Case type is used.
TEST(FolderName, IsCheckedOnlyWhereARunUsesIt) {
  // A stray "-d:" on the client's own update (dialog or notify) names no folder of the run.
  struct Case {
    std::vector<std::string> args;
    bool uses;
  } cases[] = {
      {{"-silent", "-d:..\\x"}, false},
      {{"-d:..\\x"}, false},
      {{"-silent", "-t:2", "-d:Tool"}, true},
      {{"-t:5", "-d:Tool"}, true},
  };
  // The last argument is printed on failure to show which row went wrong.
  for (const Case& c : cases) EXPECT_EQ(app::UsesFolderName(app::ParseCommandLine(c.args)), c.uses) << c.args.back();
}
