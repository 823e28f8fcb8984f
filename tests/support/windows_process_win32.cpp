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

int RunCommand(const std::wstring& commandLine, std::string* out) {
  std::wstring cmd = commandLine;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &sa, 0)) return -1;
  platform::Handle read(r), write(w);
  SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = w;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return -1;
  platform::Handle process(pi.hProcess), thread(pi.hThread);
  // Only the child holds the write end now: reading ends when the child has ended.
  write.reset();
  out->clear();
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(read.get(), buf, sizeof buf, &n, nullptr) && n > 0) out->append(buf, n);
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  return static_cast<int>(code);
}

}  // namespace testing_support
