#include "app/command_line.h"

#include "settings/layout.h"

#include <cctype>
#include <climits>

namespace app {
namespace {

bool EqualsIgnoreCase(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// True when arg is a leading part of "-silent" (compared over the argument's own length).
bool MatchesSilent(const std::string& arg) {
  static const std::string kSilent = "-silent";
  if (arg.size() > kSilent.size()) return false;
  for (size_t i = 0; i < arg.size(); ++i)
    if (!EqualsIgnoreCase(arg[i], kSilent[i])) return false;
  return true;
}

bool HasPrefix(const std::string& arg, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i)
    if (i >= arg.size() || !EqualsIgnoreCase(arg[i], prefix[i])) return false;
  return true;
}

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
  std::string t = text.substr(0, 10);
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  int64_t value = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) value = value * 10 + (t[i] - '0');
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

StartOptions ParseCommandLine(const std::vector<std::string>& args) {
  StartOptions options;
  for (const std::string& arg : args) {
    if (MatchesSilent(arg)) {
      options.silent = true;
    } else if (arg.size() > 3) {
      if (HasPrefix(arg, "-t:"))
        options.updateType = ReadUpdateType(arg.substr(3));
      else if (HasPrefix(arg, "-d:"))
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
