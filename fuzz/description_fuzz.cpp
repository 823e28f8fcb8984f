// The release description parser and the component list over any bytes, against a small
// installed folder.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "description/compare.h"
#include "description/description.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string target = [] {
    std::string t = fuzz::Folder() + "app/";
    std::string skin = t + "skin/";
    mkdir(t.c_str(), 0700);
    mkdir(skin.c_str(), 0700);
    fuzz::Write(t + "a.dll", "abc", 3);
    fuzz::Write(skin + "Skin.dat", "", 0);
    return t;
  }();
  static const std::string path = fuzz::Folder() + "UpdateConfig.ini";
  fuzz::Write(path, data, size);
  InstallList list = ParseDescription(target, path, "2.0.1.9", "35");
  // Nothing that points outside the installed folder ever reaches the install list.
  for (const auto& e : list)
    if (!IsValidEntryName(e.Name)) __builtin_trap();
  // The same bytes as a component list, whose every section names a file.
  fuzz::Write(fuzz::Folder() + "config.ini", data, size);
  for (const auto& e : SelectComponentFiles(fuzz::Folder(), target, 5))
    if (!IsValidEntryName(e.Name) || e.Name.find(".exe") != std::string::npos) __builtin_trap();
  // The version rules on texts from the input itself.
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t cut = text.find('\n');
  std::string a = text.substr(0, cut), b = cut == std::string::npos ? "" : text.substr(cut + 1);
  if (IsNewerVersion(a, b) && IsNewerVersion(b, a)) __builtin_trap();
  if (IsTextGreater(a, b) && IsTextGreater(b, a)) __builtin_trap();
  return 0;
}
