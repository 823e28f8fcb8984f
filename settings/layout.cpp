/*
 * Decides where each run stages its downloads and where it installs, and judges whether a relative
 * name from a release or the command line may be used below a folder. RefuseRelativeName splits
 * the name at either separator and checks each component in turn, returning the first reason it
 * finds.
 */
#include "settings/layout.h"

#include <string_view>

#include "platform/strings.h"

namespace settings {

RunFolders FormRunFolders(Driver driver, const std::string& appFolder, int32_t updateType,
                          const std::string& folderName) {
  if (driver == Driver::Notify) return {appFolder + kNotifyStaging, appFolder};
  if (driver == Driver::Dialog && updateType == 1) return {appFolder + kStagingRoot, appFolder};
  // Example: app folder "C:\\App\\" and name "Tool" give staging "C:\\App\\UPDATE\\Tool\\" and
  // target "C:\\App\\Tool\\".
  return {appFolder + kStagingRoot + folderName + "\\", appFolder + folderName + "\\"};
}

namespace {

bool IsDeviceName(std::string part) {
  // Only the part before the first dot counts, so "aux.d" and "COM1.txt" are device names while
  // "CONSOLE" is not.
  part = part.substr(0, part.find('.'));
  while (!part.empty() && part.back() == ' ') part.pop_back();  // "NUL .txt" is NUL too
  for (char& c : part) c = platform::LowerAscii(c);
  if (part == "con" || part == "prn" || part == "aux" || part == "nul" || part == "conin$" || part == "conout$")
    return true;
  return part.size() == 4 && (part.compare(0, 3, "com") == 0 || part.compare(0, 3, "lpt") == 0) && part[3] >= '0' &&
         part[3] <= '9';
}

std::string CharText(unsigned char c) {
  if (c >= 0x20 && c != 0x7F) return std::string("\"") + static_cast<char>(c) + "\"";
  const char* hex = "0123456789abcdef";
  // Control bytes are shown in hex, 0x01 as "0x01", since they cannot be printed between quotes.
  return std::string("0x") + hex[c >> 4] + hex[c & 15];
}

}  // namespace

std::string RefuseRelativeName(const std::string& name) {
  if (name.empty()) return "an empty name";
  if (name[0] == '\\' || name[0] == '/') return "an absolute name";
  size_t start = 0;
  // The <= lets a trailing separator yield one last, empty component, which is refused: "Tool\\"
  // fails here.
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part.empty()) return "an empty folder name";
    if (part == "..") return "\"..\" leaves the folder";
    for (unsigned char c : part)
      if (c < 0x20 || c == 0x7F || std::string_view("<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos)
        return c == ':' ? "a \":\" (a drive or an alternate data stream)"
                        : "the character " + CharText(c) + ", which Windows does not allow in a file name";
    if (part.back() == '.' || part.back() == ' ') return "a name ending in a dot or a blank, which Windows drops";
    // The whole component is passed on; IsDeviceName itself cuts it at its first dot.
    if (IsDeviceName(part)) return "\"" + part + "\", a name Windows reserves for a device";
    start = end + 1;
  }
  return "";
}

const std::string& SettingsKeyText() {
  // The client and its installer open these files with the empty key text; keep them in step.
  static const std::string key;
  return key;
}

}  // namespace settings
