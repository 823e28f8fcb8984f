/*
 * Reads INI text into an ordered list of sections and lines, answers lookups, edits values and
 * writes the text back. Parse walks the text line by line, placing each key or bare name under the
 * latest section header. Find locates a section through index_, a multimap from the hash of the
 * lower-cased name to its position in sections_, confirming each candidate with a case-blind
 * compare. Set and AddName check that names and values survive a write and re-read before changing
 * anything, and Serialize emits sections in stored order.
 */
#include "settings/ini.h"

#include <string_view>

#include "platform/strings.h"
#include "platform/text.h"

namespace settings {
namespace {

const char* const kBlanks = " \t\r\f\v";

std::string_view TrimView(std::string_view s) {
  size_t b = s.find_first_not_of(kBlanks);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(kBlanks);
  return s.substr(b, e - b + 1);
}

std::string Trim(const std::string& s) { return std::string(TrimView(s)); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The explicit length 3 is needed so that the NUL byte is part of the search set.
bool HasLineBreakOrNul(const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

std::string Folded(const std::string& name) {
  std::string out = name;
  for (char& c : out) c = platform::LowerAscii(c);
  return out;
}

bool HasEnclosingQuotes(const std::string& v) {
  // Only a matching pair counts: "'a'" and "\"a\"" qualify, while "\"a'" and a lone "\"" do not.
  return v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
}

}  // namespace

std::string IniDocument::DecodeFileText(const std::string& bytes) {
  // Text after a UTF-8 byte-order mark is taken as UTF-8; anything else is converted from code
  // page 936.
  if (platform::HasUtf8Bom(bytes)) return std::string(platform::StripUtf8Bom(bytes));
  return platform::Cp936ToUtf8(bytes);
}

IniDocument IniDocument::Parse(const std::string& utf8) {
  IniDocument doc;
  IniSection* current = nullptr;
  size_t pos = 0;
  // Lines are read in place: a component list of many thousand files is several MB, and a copy
  // of it (or of each line) would only add to the run's peak memory.
  const std::string_view text = platform::StripUtf8Bom(utf8);
  // The <= runs one more pass after a final newline; that pass sees an empty line and skips it.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = TrimView(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // The last ']' closes the header, so "[a]b]" names the section "a]b".
      size_t close = line.rfind(']');
      if (close == std::string_view::npos) {
        current = nullptr;  // malformed header: its lines belong to no section
        continue;
      }
      std::string name(TrimView(line.substr(1, close - 1)));
      // A header repeated later in the text continues the earlier section instead of adding a
      // second one.
      current = doc.FindMutable(name);
      if (!current) current = &doc.Add(name);
      continue;
    }
    if (!current) continue;  // a line before any section header
    IniLine entry;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      // A line without "=" is kept as a bare name, with hasValue left false.
      entry.key = line;
    } else {
      entry.key = TrimView(line.substr(0, eq));
      entry.value = TrimView(line.substr(eq + 1));
      entry.hasValue = true;
      if (entry.key.empty()) continue;  // "=value" names no key
    }
    current->lines.push_back(std::move(entry));
  }
  return doc;
}

const IniSection* IniDocument::Find(const std::string& section) const {
  auto [from, to] = index_.equal_range(std::hash<std::string>{}(Folded(section)));
  for (auto it = from; it != to; ++it)
    if (platform::EqualsNoCase(sections_[it->second].name, section)) return &sections_[it->second];
  return nullptr;
}

IniSection& IniDocument::Add(const std::string& section) {
  // Add does not look for an existing section; each caller finds first, so each name is indexed
  // once.
  index_.emplace(std::hash<std::string>{}(Folded(section)), sections_.size());
  sections_.push_back({section, {}});
  return sections_.back();
}

IniSection* IniDocument::FindMutable(const std::string& section) {
  // The const_cast is sound here because Find's result points into this object's own non-const
  // sections_.
  return const_cast<IniSection*>(Find(section));
}

bool IniDocument::Get(const std::string& section, const std::string& key, std::string& value) const {
  const IniSection* s = Find(section);
  if (!s) return false;
  for (const auto& line : s->lines) {
    // Bare-name lines never match, so a key and a bare name spelled alike do not clash.
    if (!line.hasValue || !platform::EqualsNoCase(line.key, key)) continue;
    value = HasEnclosingQuotes(line.value) ? line.value.substr(1, line.value.size() - 2) : line.value;
    return true;
  }
  return false;
}

bool IniDocument::CanHoldSection(const std::string& name) {
  return !name.empty() && !HasLineBreakOrNul(name) && name.find(']') == std::string::npos &&
         Trim(name) == name;
}

bool IniDocument::CanHoldKey(const std::string& name) {
  return !name.empty() && !HasLineBreakOrNul(name) && name.find('=') == std::string::npos &&
         name[0] != '[' && name[0] != ';' && Trim(name) == name;
}

bool IniDocument::CanHoldValue(const std::string& value) { return !HasLineBreakOrNul(value); }

bool IniDocument::Set(const std::string& section, const std::string& key, const std::string& value) {
  if (!CanHoldSection(section) || !CanHoldKey(key) || !CanHoldValue(value)) return false;
  // Blanks at either end or enclosing quotes would be lost on reading: quote such a value.
  std::string stored = value;
  // Example: " x" is stored as "\" x\"" and "'a'" as "\"'a'\""; Get removes the added pair and
  // returns " x" and "'a'".
  if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || HasEnclosingQuotes(value)))
    stored = "\"" + value + "\"";
  IniSection* s = FindMutable(section);
  if (!s) s = &Add(section);
  for (auto& line : s->lines)
    if (line.hasValue && platform::EqualsNoCase(line.key, key)) {
      line.value = stored;
      return true;
    }
  s->lines.push_back({key, stored, true});
  return true;
}

bool IniDocument::AddName(const std::string& section, const std::string& name) {
  if (!CanHoldSection(section) || !CanHoldKey(name)) return false;
  IniSection* s = FindMutable(section);
  if (!s) s = &Add(section);
  s->lines.push_back({name, {}, false});
  return true;
}

std::string IniDocument::Serialize(const IniLayout& layout) const {
  const std::string end = layout.lineEnd;
  std::string out;
  for (const auto& s : sections_) {
    // The separator goes before each section but the first, so the text never starts with a blank
    // line.
    if (layout.blankLineBetweenSections && !out.empty()) out += end;
    out += "[" + s.name + "]" + end;
    for (const auto& line : s.lines) out += (line.hasValue ? line.key + "=" + line.value : line.key) + end;
  }
  return out;
}

}  // namespace settings
