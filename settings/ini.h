// The INI text model shared by the plain and the enciphered settings files and the settings tool.
// Accepted syntax and its rules: docs/settings-files.md.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

namespace settings {

// One line of a section: a key with its value, or a line without "=" kept as written.
struct IniLine {
  std::string key;    // trimmed; for a line without "=" the whole trimmed line
  std::string value;  // trimmed, enclosing quotes still on
  bool hasValue = false;
};

struct IniSection {
  std::string name;
  std::vector<IniLine> lines;
};

class IniDocument {
 public:
  // Parses UTF-8 text; blank, comment and malformed lines are skipped, never fatal.
  static IniDocument Parse(const std::string& utf8);
  // Decodes file bytes: UTF-8 after a UTF-8 byte-order mark, otherwise code page 936.
  static std::string DecodeFileText(const std::string& bytes);

  // Section and key names compare without regard to ASCII letter case; the first
  // occurrence of a key wins. Returns nullptr when missing.
  const IniSection* Find(const std::string& section) const;
  // The value with one pair of enclosing quotes removed; false when missing.
  bool Get(const std::string& section, const std::string& key, std::string& value) const;

  // Sets the first occurrence of the key (creating section and key as needed). False, with
  // nothing changed, for a name or value that the text form cannot hold (see CanHold).
  bool Set(const std::string& section, const std::string& key, const std::string& value);
  static bool CanHoldSection(const std::string& name);
  static bool CanHoldKey(const std::string& name);
  static bool CanHoldValue(const std::string& value);

  // The document as UTF-8 INI text ("\n" line ends) that Parse reads back unchanged.
  std::string Serialize() const;

  const std::vector<IniSection>& sections() const { return sections_; }

 private:
  IniSection* FindMutable(const std::string& section);
  IniSection& Add(const std::string& section);
  std::vector<IniSection> sections_;
  // Section index by lower-cased name: a component list has a section per file.
  std::unordered_map<std::string, size_t> index_;
};

// The leading decimal number of a value as the settings readers take it: blanks skipped,
// optional sign, digits; clamped to the int range. False when no digit leads.
bool ParseLeadingInt(const std::string& text, int& out);

// ASCII-only case-insensitive equality (UTF-8 bytes above 0x7F compare exactly).
bool NamesEqual(const std::string& a, const std::string& b);

}  // namespace settings
