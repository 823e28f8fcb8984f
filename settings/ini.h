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

// How Serialize lays out the text; the defaults are those of the settings files.
struct IniLayout {
  const char* lineEnd = "\n";
  bool blankLineBetweenSections = false;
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
  // Appends a line without "=" (a name listed on its own) to the section, creating the section
  // as needed. False, with nothing changed, for a text that CanHoldKey refuses.
  bool AddName(const std::string& section, const std::string& name);
  static bool CanHoldSection(const std::string& name);
  static bool CanHoldKey(const std::string& name);
  static bool CanHoldValue(const std::string& value);

  // The document as UTF-8 INI text that Parse reads back unchanged.
  std::string Serialize(const IniLayout& layout = IniLayout()) const;

  const std::vector<IniSection>& sections() const { return sections_; }

 private:
  IniSection* FindMutable(const std::string& section);
  IniSection& Add(const std::string& section);
  std::vector<IniSection> sections_;
  // Section index by the hash of the lower-cased name: a component list has a section per
  // file, and keeping a lower-cased copy of every name would cost as much as the names.
  std::unordered_multimap<size_t, size_t> index_;
};

}  // namespace settings
