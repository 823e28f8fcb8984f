// The install key HKLM\SOFTWARE\Wexlo where the client's 32-bit installer leaves it: in the
// 32-bit registry view, the one the updater writes.
#pragma once
#include <string>

namespace testing_support {

inline constexpr wchar_t kInstallKey[] = L"SOFTWARE\\Wexlo";

// Creates the key (32-bit view) without "InstallPath" and "Version"; false when it cannot.
bool CreateInstallKey();
// Removes the key with everything in it from the 32-bit view.
void DeleteInstallKey();
// A REG_SZ value of the key (32-bit view) as UTF-8; missing when the key or value is not there,
// "<type N>" for a value of another type.
std::string InstallKeyValue(const wchar_t* name, const std::string& missing = "<none>");

}  // namespace testing_support
