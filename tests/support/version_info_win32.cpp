#include "tests/support/version_info.h"

#include "platform/windows_header.h"

#include <cstdio>
#include <vector>

#include "platform/wide.h"

namespace testing_support {
namespace {

std::string Numbers(DWORD high, DWORD low) {
  return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." + std::to_string(HIWORD(low)) +
         "." + std::to_string(LOWORD(low));
}

}  // namespace

VersionInfo ReadVersionInfo(const std::string& path) {
  VersionInfo info;
  const std::wstring file = platform::Widen(path);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return info;
  std::vector<char> block(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return info;

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed)
    return info;
  info.found = true;
  info.fileVersion = Numbers(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  info.productVersion = Numbers(fixed->dwProductVersionMS, fixed->dwProductVersionLS);

  struct Translation {
    WORD language, codePage;
  }* translation = nullptr;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
      length < sizeof *translation)
    return info;
  wchar_t prefix[64];
  std::swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language, translation->codePage);
  for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"OriginalFilename",
                              L"ProductName", L"ProductVersion"}) {
    wchar_t* text = nullptr;
    if (VerQueryValueW(block.data(), (prefix + std::wstring(name)).c_str(), reinterpret_cast<void**>(&text), &length) &&
        text)
      info.strings[platform::Narrow(name)] = platform::Narrow(text);
  }
  return info;
}

}  // namespace testing_support
