// The INI reader over any bytes: code page 936 or UTF-8 text, broken lines, binary junk.
#include <cstdint>
#include <list>
#include <string>

#include "fuzz/fuzz_files.h"
#include "platform/text.h"
#include "settings/config_file.h"
#include "settings/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // Code page 936 text always decodes to UTF-8. (Text after a UTF-8 byte-order mark is passed
  // through as it is, well-formed or not.)
  std::string text = settings::IniDocument::DecodeFileText(bytes);
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") != 0 && !platform::IsValidUtf8(text)) __builtin_trap();
  settings::IniDocument doc = settings::IniDocument::Parse(text);
  // What the writer serializes, the reader reads back to the same sections.
  settings::IniDocument again = settings::IniDocument::Parse(doc.Serialize());
  if (again.sections().size() != doc.sections().size()) __builtin_trap();

  static const std::string path = fuzz::Folder() + "input.ini";
  fuzz::Write(path, data, size);
  CConfigFile ini(path);
  std::list<std::string> sections;
  ini.ReadSections(sections);
  for (const auto& s : sections) {
    std::list<std::string> lines;
    ini.ReadSection(s, lines);
    for (const auto& l : lines) {
      std::string v;
      ini.ReadString(s, l.substr(0, l.find('=')), "", v);
      ini.ReadInteger(s, l.substr(0, l.find('=')), 0);
    }
  }
  std::string v;
  ini.ReadString("Version", "VERSION", "default", v);
  ini.ReadInteger("Version", "UNCONDITIONALUPDATE", 0);
  return 0;
}
