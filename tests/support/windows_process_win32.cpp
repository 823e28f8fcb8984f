#include "tests/support/windows_process.h"

#include "platform/wide.h"

namespace testing_support {

std::wstring QuoteArg(const std::string& utf8) {
  std::wstring a = platform::Widen(utf8), out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : a) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // Backslashes double only where a quote follows them.
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

platform::Handle Launch(const std::wstring& commandLine, DWORD* pid) {
  std::wstring cmd = commandLine;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return platform::Handle();
  platform::Handle thread(pi.hThread);
  if (pid) *pid = pi.dwProcessId;
  return platform::Handle(pi.hProcess);
}

}  // namespace testing_support
