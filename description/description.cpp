/*
 * Decides whether a release description applies to the installed version and region and, if it
 * does, which of its files differ from the installed ones. CheckDescription reads the version
 * fields, applies its rules in a fixed order and only then hands the FILES names to SelectFiles;
 * ParseDescription keeps just that list. Versions become four clamped integers through ReadVersion
 * and ReadNumber, while the minimum version is compared byte by byte with IsTextGreater.
 */
#include "description/description.h"

#include <array>
#include <cstdint>
#include <list>

#include "description/compare.h"
#include "platform/fs.h"
#include "settings/config_file.h"

namespace {

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Reads one "%d" at pos: white space, an optional sign, decimal digits. Values beyond the
// 32-bit range stay at its ends instead of wrapping.
bool ReadNumber(const std::string& s, size_t& pos, int32_t& value) {
  // pos is written only on success, so a failed read leaves the caller's position where it was.
  size_t p = pos;
  while (p < s.size() && IsSpace(static_cast<unsigned char>(s[p]))) ++p;
  bool negative = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
  if (p >= s.size() || !IsDigit(static_cast<unsigned char>(s[p]))) return false;
  // Once v passes 2^32, further digits are consumed but no longer added, so v cannot overflow:
  // "99999999999" stops growing at 9999999999 and is then clamped to INT32_MAX.
  int64_t v = 0;
  for (; p < s.size() && IsDigit(static_cast<unsigned char>(s[p])); ++p)
    if (v <= INT64_C(1) << 32) v = v * 10 + (s[p] - '0');
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  value = static_cast<int32_t>(v);
  pos = p;
  return true;
}

// The four numbers of a version text; those that cannot be read are 0.
std::array<int32_t, 4> ReadVersion(const std::string& text) {
  std::array<int32_t, 4> parts{0, 0, 0, 0};
  size_t pos = 0;
  // Stops at the first part that is not a number or is not followed by '.', and the rest stay 0:
  // "2.0.1" gives {2,0,1,0} and "2.x.5" gives {2,0,0,0}.
  for (int i = 0; i < 4; ++i) {
    if (!ReadNumber(text, pos, parts[i])) break;
    if (i < 3) {
      if (pos >= text.size() || text[pos] != '.') break;
      ++pos;
    }
  }
  return parts;
}

}  // namespace

bool IsNewerVersion(const std::string& a, const std::string& b) {
  auto va = ReadVersion(a), vb = ReadVersion(b);
  for (int i = 0; i < 4; ++i)
    if (va[i] != vb[i]) return va[i] > vb[i];
  return false;
}

bool IsTextGreater(const std::string& a, const std::string& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x > y;
  }
  return a.size() > b.size();
}

DescriptionCheck CheckDescription(std::string targetFolder, const std::string& descriptionPath,
                                  const std::string& installedVersion, const std::string& installedRegion,
                                  const std::string& pendingVersion) {
  DescriptionCheck check;
  if (!targetFolder.empty() && targetFolder.back() != '\\' && targetFolder.back() != '/') targetFolder += '\\';
  // Here applies stays false and files stays empty. Only why is set, so version and region are
  // left empty.
  if (!platform::PathExists(descriptionPath)) {
    check.why = "no description";
    return check;
  }
  CConfigFile description(descriptionPath);
  std::string minimum;
  description.ReadString("Version", "VERSION", "", check.version);
  description.ReadString("Version", "REGION", "", check.region);
  description.ReadString("Version", "MINIMUMVERSION", "", minimum);
  int unconditional = description.ReadInteger("Version", "UNCONDITIONALUPDATE", 0);
  // A change of region always compares the files; within the region the release must be newer
  // and the installed version at least the minimum (compared as text).
  if (!pendingVersion.empty()) {
    // A cut-short installation, a nonzero UNCONDITIONALUPDATE or a change of region each skip both
    // the version check and the minimum check. Only the next two branches return with applies
    // false.
    check.why = "the installation of " + pendingVersion + " was cut short: every file is compared";
  } else if (unconditional != 0) {
    check.why = "unconditional update";
  } else if (check.region != installedRegion) {
    check.why = "region differs from the installed one";
  } else if (!IsNewerVersion(check.version, installedVersion)) {
    check.why = "not newer than the installed " + installedVersion;
    return check;
  } else if (IsTextGreater(minimum, installedVersion)) {
    check.why = "installed " + installedVersion + " is below the minimum " + minimum;
    return check;
  } else {
    check.why = "newer than the installed " + installedVersion;
  }
  check.applies = true;
  std::list<std::string> names;
  description.ReadSection("FILES", names);
  // If ReadSection yields no names, files stays empty and refused is left untouched.
  if (!names.empty()) check.files = SelectFiles(description, names, targetFolder, &check.refused);
  return check;
}

InstallList ParseDescription(std::string targetFolder, const std::string& descriptionPath,
                             const std::string& installedVersion, const std::string& installedRegion) {
  // No pending version is passed, and why and refused are dropped. A release that does not apply
  // yields an empty list, just as one with no differing files does.
  return CheckDescription(std::move(targetFolder), descriptionPath, installedVersion, installedRegion).files;
}
