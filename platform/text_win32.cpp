/*
 * Windows implementations of the edge conversions, going through UTF-16 with MultiByteToWideChar
 * and WideCharToMultiByte, plus the system error text. Each conversion first calls the API with no
 * buffer to learn the size, then again to fill a buffer of that size; empty input returns before
 * either call.
 */
#include "platform/text.h"
#include "platform/wide.h"
#include "platform/windows_header.h"

namespace platform {

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(const wchar_t* s, size_t length) {
  if (length == 0) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(length), out.data(), n, nullptr, nullptr);
  return out;
}

std::string Narrow(const std::wstring& s) { return Narrow(s.data(), s.size()); }

std::string SystemErrorText(unsigned long code) {
  wchar_t* text = nullptr;
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  // WinHTTP's codes (12000 and up) have their texts in its own module.
  HMODULE winhttp = code >= 12000 && code < 13000 ? GetModuleHandleW(L"winhttp.dll") : nullptr;
  // GetModuleHandleW finds the module only when it is already loaded; otherwise the code is looked
  // up among the system's texts alone.
  if (winhttp) flags |= FORMAT_MESSAGE_FROM_HMODULE;
  // With ALLOCATE_BUFFER the system allocates the text itself, hence the pointer-to-pointer cast
  // and the LocalFree below.
  DWORD n = FormatMessageW(flags, winhttp, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (n && text) {
    out = Narrow(text, n);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  }
  if (text) LocalFree(text);
  std::string number = "error " + std::to_string(code);
  // A code with a system text gives that text, trimmed of its trailing line break, then " (error
  // N)"; one without a text gives just "error N".
  return out.empty() ? number : out + " (" + number + ")";
}

std::string Cp936ToUtf8(const std::string& bytes) {
  if (bytes.empty()) return {};
  int n = MultiByteToWideChar(936, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(936, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  return Narrow(wide);
}

bool Utf8ToCp936(const std::string& utf8, std::string& out) {
  out.clear();
  if (utf8.empty()) return true;
  std::wstring wide = Widen(utf8);
  BOOL lossy = FALSE;
  // lossy is set when some character had no code page 936 form and the default character was used
  // instead.
  int n = WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, &lossy);
  out.assign(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, &lossy);
  return !lossy;
}

bool IsValidUtf8(const std::string& bytes) {
  if (bytes.empty()) return true;
  // MB_ERR_INVALID_CHARS makes the call fail, returning 0, on any invalid sequence; empty input is
  // handled above because a zero length would also return 0.
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                             nullptr, 0) > 0;
}

}  // namespace platform
