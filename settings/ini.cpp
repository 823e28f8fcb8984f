#include "settings/ini.h"

#include <climits>
#include <cstdint>

#include "platform/text.h"

namespace settings {
namespace {

const char* const kBlanks = " \t\r\f\v";

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(kBlanks);
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(kBlanks);
  return s.substr(b, e - b + 1);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

bool HasLineBreakOrNul(const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

std::string Folded(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool HasEnclosingQuotes(const std::string& v) {
  return v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
}

}  // namespace

bool NamesEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool ParseLeadingInt(const std::string& text, int& out) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > static_cast<int64_t>(INT_MAX) + 1) v = static_cast<int64_t>(INT_MAX) + 1;  // saturate
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  out = static_cast<int>(v);
  return true;
}

std::string IniDocument::DecodeFileText(const std::string& bytes) {
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
  return platform::Cp936ToUtf8(bytes);
}

IniDocument IniDocument::Parse(const std::string& utf8) {
  IniDocument doc;
  IniSection* current = nullptr;
  size_t pos = 0;
  std::string text = utf8;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.rfind(']');
      if (close == std::string::npos) {
        current = nullptr;  // malformed header: its lines belong to no section
        continue;
      }
      std::string name = Trim(line.substr(1, close - 1));
      current = doc.FindMutable(name);
      if (!current) current = &doc.Add(name);
      continue;
    }
    if (!current) continue;  // a line before any section header
    IniLine entry;
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      entry.key = line;
    } else {
      entry.key = Trim(line.substr(0, eq));
      entry.value = Trim(line.substr(eq + 1));
      entry.hasValue = true;
      if (entry.key.empty()) continue;  // "=value" names no key
    }
    current->lines.push_back(std::move(entry));
  }
  return doc;
}

const IniSection* IniDocument::Find(const std::string& section) const {
  auto it = index_.find(Folded(section));
  return it == index_.end() ? nullptr : &sections_[it->second];
}

IniSection& IniDocument::Add(const std::string& section) {
  index_[Folded(section)] = sections_.size();
  sections_.push_back({section, {}});
  return sections_.back();
}

IniSection* IniDocument::FindMutable(const std::string& section) {
  return const_cast<IniSection*>(Find(section));
}

bool IniDocument::Get(const std::string& section, const std::string& key, std::string& value) const {
  const IniSection* s = Find(section);
  if (!s) return false;
  for (const auto& line : s->lines) {
    if (!line.hasValue || !NamesEqual(line.key, key)) continue;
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
  if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || HasEnclosingQuotes(value)))
    stored = "\"" + value + "\"";
  IniSection* s = FindMutable(section);
  if (!s) s = &Add(section);
  for (auto& line : s->lines)
    if (line.hasValue && NamesEqual(line.key, key)) {
      line.value = stored;
      return true;
    }
  s->lines.push_back({key, stored, true});
  return true;
}

std::string IniDocument::Serialize() const {
  std::string out;
  for (const auto& s : sections_) {
    out += "[" + s.name + "]\n";
    for (const auto& line : s.lines) out += line.hasValue ? line.key + "=" + line.value + "\n" : line.key + "\n";
  }
  return out;
}

}  // namespace settings
