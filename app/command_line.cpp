#include "app/command_line.h"

#include <algorithm>
#include <cstdint>

#include "platform/strings.h"
#include "settings/layout.h"

namespace app {
namespace {

// True when arg is a leading part of "-silent" (compared over the argument's own length).
bool MatchesSilent(const std::string& arg) { return platform::StartsWithNoCase("-silent", arg); }

// The first n characters (code points) of a UTF-8 text.
std::string FirstChars(const std::string& text, size_t n) {
  size_t i = 0, count = 0;
  while (i < text.size() && count < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    i += len;
    ++count;
  }
  return text.substr(0, std::min(i, text.size()));
}

}  // namespace

int32_t ReadUpdateType(const std::string& text) {
  // No leading digit reads as 0, as atoi has it.
  return static_cast<int32_t>(
      platform::ReadLeadingInt(std::string_view(text).substr(0, 10), INT32_MIN, INT32_MAX).value_or(0));
}

StartOptions ParseCommandLine(const std::vector<std::string>& args) {
  StartOptions options;
  for (const std::string& arg : args) {
    if (MatchesSilent(arg)) {
      options.silent = true;
    } else if (arg.size() > 3) {
      if (platform::StartsWithNoCase(arg, "-t:"))
        options.updateType = ReadUpdateType(arg.substr(3));
      else if (platform::StartsWithNoCase(arg, "-d:"))
        options.folderName = FirstChars(arg.substr(3), kMaxFolderNameChars);
    }
  }
  return options;
}

RunMode ChooseRunMode(const StartOptions& options) {
  if (!options.silent) return RunMode::Interactive;
  return options.updateType == 1 ? RunMode::Notify : RunMode::Background;
}

bool UsesFolderName(const StartOptions& options) { return options.updateType != 1; }

bool IsSafeFolderName(const std::string& name) {
  // Empty: no folder of its own. One final separator names the same folder.
  if (name.empty()) return true;
  const bool final = name.back() == '\\' || name.back() == '/';
  return settings::RefuseRelativeName(final ? name.substr(0, name.size() - 1) : name).empty();
}

}  // namespace app
