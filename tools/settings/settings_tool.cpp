/*
 * Runs the update-settings command line: it strips every --key option, matches the command and its
 * exact argument count, opens the enciphered settings file with that key, and then gets, sets,
 * dumps or imports. A file that cannot be read with the key fails before any command runs, so
 * nothing is written over it.
 */
#include "tools/settings/settings_tool.h"

#include "platform/strings.h"
#include "platform/text.h"
#include "settings/config_file.h"
#include "settings/ini.h"
#include "settings/layout.h"

namespace settings_tool {
namespace {

const char kUsage[] =
    "usage: update-settings [--key TEXT] get FILE SECTION KEY | set FILE SECTION KEY VALUE | dump FILE | "
    "import FILE < INI-TEXT";

// stdin is UTF-8 as people's editors write it today; older GBK files still read correctly.
std::string DecodeInput(const std::string& bytes) {
  // A BOM marks the text as UTF-8 and is dropped; without one, text that is not valid UTF-8 is
  // taken as code page 936.
  if (platform::HasUtf8Bom(bytes)) return std::string(platform::StripUtf8Bom(bytes));
  return platform::IsValidUtf8(bytes) ? bytes : platform::Cp936ToUtf8(bytes);
}

int Fail(const Io& io, const std::string& line) {
  io.err("update-settings: " + line);
  return 2;
}

}  // namespace

int Run(const std::vector<std::string>& argsIn, const Io& io) {
  std::vector<std::string> args;
  std::string key = settings::SettingsKeyText();
  // --key may stand anywhere and the last one wins; its value is taken even when it looks like a
  // command, e.g. "--key get dump F" makes "get" the key.
  for (size_t i = 0; i < argsIn.size(); ++i) {
    if (argsIn[i] == "--key") {
      if (i + 1 >= argsIn.size()) return Fail(io, "--key needs a text; " + std::string(kUsage));
      key = argsIn[++i];
    } else {
      args.push_back(argsIn[i]);
    }
  }
  if (args.empty()) return Fail(io, kUsage);
  const std::string& cmd = args[0];
  // want counts the command itself: get FILE SECTION KEY is 4 arguments, set adds VALUE for 5, and
  // dump and import take only FILE; 0 marks an unknown command.
  size_t want = cmd == "get" ? 4 : cmd == "set" ? 5 : cmd == "dump" || cmd == "import" ? 2 : 0;
  if (want == 0) return Fail(io, "unknown command \"" + cmd + "\"; " + kUsage);
  if (args.size() != want)
    return Fail(io, (args.size() < want ? "missing argument for " : "too many arguments for ") + cmd + "; " + kUsage);

  const std::string& file = args[1];
  CCryptConfigFile settingsFile(file, key);
  if (settingsFile.IsDamaged())
    return Fail(io, file + ": cannot be read as a settings file (damaged, or another --key); left unchanged");

  if (cmd == "get") {
    std::string value;
    // A default no real value can hold tells a missing key from an empty value.
    const std::string missing("\n");
    settingsFile.ReadString(args[2], args[3], missing, value);
    // Exit status 1 with no output means the key is absent; an empty value still prints its empty
    // line and exits 0.
    if (value == missing) return 1;
    io.out(value + "\n");
    return 0;
  }
  if (cmd == "dump") {
    if (!settingsFile.Exists()) {
      io.err("update-settings: " + file + ": no such file");
      return 1;
    }
    io.out(settingsFile.ReadAll());
    return 0;
  }
  if (cmd == "set") {
    if (!settings::IniDocument::CanHoldSection(args[2])) return Fail(io, "section name \"" + args[2] + "\" cannot be stored");
    if (!settings::IniDocument::CanHoldKey(args[3])) return Fail(io, "key name \"" + args[3] + "\" cannot be stored");
    if (!settings::IniDocument::CanHoldValue(args[4])) return Fail(io, "a value cannot hold a line break");
    if (!settingsFile.WriteString(args[2], args[3], args[4])) return Fail(io, file + ": cannot write");
    return 0;
  }
  // import
  std::string text = DecodeInput(io.readInput());
  if (!settingsFile.Import(text)) return Fail(io, file + ": cannot write (or a name in the input cannot be stored)");
  return 0;
}

}  // namespace settings_tool
