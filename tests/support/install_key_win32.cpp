/*
 * Creates, deletes and reads the test install key. Every call names KEY_WOW64_32KEY, so all three
 * functions work on the key in the 32-bit registry view. platform::RegKey owns each opened handle,
 * which receive() fills.
 */
#include "tests/support/install_key.h"

#include "platform/handle.h"
#include "platform/wide.h"
#include "platform/windows_header.h"

namespace testing_support {

bool CreateInstallKey() {
  platform::RegKey key;
  // The call opens the key if it already exists, so values that other code left in it survive.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                      key.receive(), nullptr) != ERROR_SUCCESS)
    return false;
  // Deletion errors are ignored, because a value that is not there is already the wanted state.
  for (const wchar_t* name : {L"InstallPath", L"Version"}) RegDeleteValueW(key.get(), name);
  return true;
}

void DeleteInstallKey() {
  platform::RegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, key.receive()) !=
      ERROR_SUCCESS)
    return;
  // A null subkey deletes the key's contents but not the key. The handle is closed before
  // RegDeleteKeyExW removes the key itself from the same view.
  RegDeleteTreeW(key.get(), nullptr);
  key.reset();
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, KEY_WOW64_32KEY, 0);
}

std::string InstallKeyValue(const wchar_t* name, const std::string& missing) {
  platform::RegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, 0, KEY_READ | KEY_WOW64_32KEY, key.receive()) != ERROR_SUCCESS)
    return missing;
  wchar_t buf[1024] = {};
  // The size leaves out one wchar_t of the zeroed buffer, so the text stays null-terminated even
  // when the value fills it.
  DWORD type = 0, size = sizeof buf - sizeof(wchar_t);
  // RRF_RT_ANY accepts every type so that the check below can report it. RRF_NOEXPAND returns
  // expandable strings unexpanded.
  if (RegGetValueW(key.get(), nullptr, name, RRF_RT_ANY | RRF_NOEXPAND, &type, buf, &size) != ERROR_SUCCESS)
    return missing;
  if (type != REG_SZ) return "<type " + std::to_string(type) + ">";
  return platform::Narrow(buf);
}

}  // namespace testing_support
