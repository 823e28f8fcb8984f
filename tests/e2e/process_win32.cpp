/*
 * Starts child processes with CreateProcessW, given a command line built from quoted arguments,
 * and can capture their standard output through an anonymous pipe. The extra variables reach the
 * child because they are set in this process's own environment around the CreateProcessW call and
 * restored afterwards. Process keeps the process handle; Wait and Kill wait on it, and Kill ends
 * the process with code 137. RunProgram drains the pipe and checks the process every 5 ms.
 * FileHold opens a file for reading and shares read and delete but not write, so the file can be
 * renamed but not replaced.
 */
#include "platform/windows_header.h"

#include <string>

#include "platform/handle.h"
#include "platform/wide.h"
#include "tests/e2e/process.h"

namespace e2e {

struct Process::Impl {
  platform::Handle process;
  platform::Handle outRead;
};

namespace {

std::wstring Quote(const std::string& arg) {
  std::wstring w = platform::Widen(arg);
  if (!w.empty() && w.find_first_of(L" \t\"") == std::wstring::npos) return w;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : w) {
    if (c == L'\\') {
      ++slashes;
    } else {
      if (c == L'"') out.append(slashes + 1, L'\\');
      slashes = 0;
    }
    out += c;
  }
  out.append(slashes, L'\\');
  return out + L"\"";
}

Process::Impl* Spawn(const std::string& program, const std::vector<std::string>& args, const EnvVars& env,
                     bool capture) {
  auto* impl = new Process::Impl;
  std::wstring cmd = Quote(program);
  for (const auto& a : args) cmd += L" " + Quote(a);

  // The child inherits this process's environment with the extra variables set.
  std::vector<std::pair<std::wstring, std::wstring>> saved;
  // Each previous value is saved first; when the variable is absent (n is 0), a single NUL is
  // stored as a marker so that the restore step deletes the variable.
  for (const auto& [k, v] : env) {
    std::wstring key = platform::Widen(k);
    wchar_t buf[32768];
    DWORD n = GetEnvironmentVariableW(key.c_str(), buf, 32768);
    saved.emplace_back(key, n ? std::wstring(buf, n) : std::wstring(1, L'\0'));
    SetEnvironmentVariableW(key.c_str(), platform::Widen(v).c_str());
  }

  STARTUPINFOW si{};
  si.cb = sizeof si;
  platform::Handle outWrite;
  if (capture) {
    // The pipe is created inheritable so the child can receive the write end; the read end is then
    // made non-inheritable so only the write end passes to the child.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    if (CreatePipe(&r, &w, &sa, 0)) {
      impl->outRead.reset(r);
      outWrite.reset(w);
      SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
      si.dwFlags = STARTF_USESTDHANDLES;
      si.hStdOutput = w;
      // STARTF_USESTDHANDLES takes all three handles, so stderr and stdin are passed on from this
      // process.
      si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
      si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
  }
  PROCESS_INFORMATION pi{};
  // Handles are inherited only when capturing. cmd.data() is passed because CreateProcessW may
  // write into the command-line buffer.
  if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, capture ? TRUE : FALSE, 0, nullptr, nullptr, &si, &pi)) {
    impl->process.reset(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  // Puts back each saved value, or deletes the variable when it was absent before.
  for (const auto& [k, v] : saved) SetEnvironmentVariableW(k.c_str(), v == std::wstring(1, L'\0') ? nullptr : v.c_str());
  return impl;
}

}  // namespace

Process::Process(const std::string& program, const std::vector<std::string>& args, const EnvVars& env)
    : impl_(Spawn(program, args, env, false)) {}

Process::~Process() {
  Kill();
  delete impl_;
}

// The process handle is set only when CreateProcessW succeeded.
bool Process::started() const { return static_cast<bool>(impl_->process); }

bool Process::Wait(unsigned timeoutMs, int* code) {
  if (!started()) return false;
  // Returns false on timeout or on a failed wait; the code is whatever GetExitCodeProcess reports.
  if (WaitForSingleObject(impl_->process.get(), timeoutMs) != WAIT_OBJECT_0) return false;
  DWORD c = 0;
  GetExitCodeProcess(impl_->process.get(), &c);
  if (code) *code = static_cast<int>(c);
  return true;
}

void Process::Kill() {
  if (!started() || WaitForSingleObject(impl_->process.get(), 0) == WAIT_OBJECT_0) return;
  // 137 matches what the POSIX side records for a child killed by SIGKILL (128 + 9).
  TerminateProcess(impl_->process.get(), 137);
  WaitForSingleObject(impl_->process.get(), 10000);
}

int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* out, unsigned timeoutMs,
        const EnvVars& env) {
  Process::Impl* impl = Spawn(program, args, env, out != nullptr);
  if (!impl->process) {
    delete impl;
    return -1;
  }
  std::string text;
  DWORD start = GetTickCount();
  int result = -1;
  for (;;) {
    if (impl->outRead) {
      DWORD avail = 0;
      // PeekNamedPipe comes first so that ReadFile runs only when bytes are waiting and cannot
      // block the loop.
      while (PeekNamedPipe(impl->outRead.get(), nullptr, 0, nullptr, &avail, nullptr) && avail > 0) {
        char buf[4096];
        DWORD n = 0;
        if (!ReadFile(impl->outRead.get(), buf, sizeof buf, &n, nullptr) || n == 0) break;
        text.append(buf, n);
      }
    }
    // The 5 ms wait also sets the pace of the loop.
    if (WaitForSingleObject(impl->process.get(), 5) == WAIT_OBJECT_0) {
      DWORD c = 0;
      GetExitCodeProcess(impl->process.get(), &c);
      result = static_cast<int>(c);
      break;
    }
    // Unsigned subtraction keeps the elapsed time right even when GetTickCount wraps around.
    if (GetTickCount() - start > timeoutMs) {
      TerminateProcess(impl->process.get(), 137);
      WaitForSingleObject(impl->process.get(), 10000);
      break;
    }
  }
  // Picks up output written just before the process ended.
  if (impl->outRead) {
    DWORD avail = 0;
    while (PeekNamedPipe(impl->outRead.get(), nullptr, 0, nullptr, &avail, nullptr) && avail > 0) {
      char buf[4096];
      DWORD n = 0;
      if (!ReadFile(impl->outRead.get(), buf, sizeof buf, &n, nullptr) || n == 0) break;
      text.append(buf, n);
    }
  }
  delete impl;
  if (out) *out = text;
  return result;
}

FileHold::FileHold(const std::string& path)
    : handle_(CreateFileW(platform::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
FileHold::~FileHold() { Release(); }
// False when CreateFileW failed, for example when the file does not exist.
bool FileHold::Holds() const { return handle_ != INVALID_HANDLE_VALUE; }
// Can be called more than once; the handle is closed only the first time.
void FileHold::Release() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

}  // namespace e2e
