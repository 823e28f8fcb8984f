#include "platform/handle.h"
#include "platform/wide.h"
#include "platform/windows_header.h"
#include "settings/record.h"

namespace {

void SetText(HKEY key, const wchar_t* name, const std::string& utf8) {
  std::wstring text = platform::Widen(utf8);
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

void WriteInstallRegistry(const std::string& installPath, const std::string& version) {
  // The installer creates the key; the updater only keeps its values current. Without the key,
  // or without the right to write it, nothing is written and the run goes on. The installer and
  // every earlier updater are 32-bit programs: on 64-bit Windows their key lies in the 32-bit
  // view, which this 64-bit program must ask for.
  platform::RegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Wexlo", 0, KEY_READ | KEY_WRITE | KEY_WOW64_32KEY,
                    key.receive()) != ERROR_SUCCESS)
    return;
  SetText(key.get(), L"InstallPath", installPath);
  SetText(key.get(), L"Version", version);
}
