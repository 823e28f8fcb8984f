// UTF-8 <-> UTF-16 for the wide Win32 functions (Windows build only).
#pragma once
#include <string>

namespace platform {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);
std::string Narrow(const wchar_t* utf16, size_t length);

// The system's text for a Win32 or WinHTTP error code, with the number: "Access denied. (5)".
std::string SystemErrorText(unsigned long code);

}  // namespace platform
