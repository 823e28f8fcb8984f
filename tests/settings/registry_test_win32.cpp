// The install traces in the real registry (Wine's HKLM): the key is opened, never created.
#include <gtest/gtest.h>

#include <string>

#include "platform/handle.h"
#include "platform/wide.h"
#include "platform/windows_header.h"
#include "settings/record.h"

namespace {

const wchar_t kKey[] = L"SOFTWARE\\Wexlo";

bool KeyExists() {
  platform::RegKey key;
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, key.receive()) == ERROR_SUCCESS;
}

// The REG_SZ value as UTF-8, or "<missing>"; "<type N>" for another type.
std::string Value(const wchar_t* name) {
  wchar_t buf[1024] = {};
  DWORD type = 0, size = sizeof buf - sizeof(wchar_t);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kKey, name, RRF_RT_ANY | RRF_NOEXPAND, &type, buf, &size) != ERROR_SUCCESS)
    return "<missing>";
  if (type != REG_SZ) return "<type " + std::to_string(type) + ">";
  return platform::Narrow(buf);
}

// Creates HKLM\SOFTWARE\Wexlo for one test and removes it afterwards.
class InstallKey {
 public:
  InstallKey() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
    platform::RegKey key;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.receive(), nullptr),
              ERROR_SUCCESS);
    const wchar_t other[] = L"kept";
    RegSetValueExW(key.get(), L"Other", 0, REG_SZ, reinterpret_cast<const BYTE*>(other), sizeof other);
  }
  ~InstallKey() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey); }
};

TEST(InstallRegistry, WritesBothValuesAndTouchesNothingElse) {
  InstallKey key;
  const std::string app = "C:\\Program Files\\\xE5\xAE\xA2\xE6\x88\xB7\xE7\xAB\xAF\\";  // "客户端"
  WriteInstallRegistry(app, "2.1.0.7");
  EXPECT_EQ(Value(L"InstallPath"), app);
  EXPECT_EQ(Value(L"Version"), "2.1.0.7");
  EXPECT_EQ(Value(L"Other"), "kept");

  // An empty version is an empty string, still of type REG_SZ.
  WriteInstallRegistry(app, "");
  EXPECT_EQ(Value(L"Version"), "");
}

TEST(InstallRegistry, MissingKeyIsNotCreated) {
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
  ASSERT_FALSE(KeyExists());
  WriteInstallRegistry("C:\\App\\", "2.1.0.7");
  EXPECT_FALSE(KeyExists());
}

}  // namespace
