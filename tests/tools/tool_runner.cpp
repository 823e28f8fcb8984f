/*
 * Runs a built tool as a child process and collects its exit status, stdout and stderr. The
 * child's standard streams are files in a temporary folder: stdin holds the given input, and the
 * two output files are read once the child has ended. Windows passes inheritable file handles to
 * CreateProcessW, and POSIX uses fork, dup2 and execv. A tool that cannot start or runs past 60
 * seconds adds a test failure and returns the default result, whose exitCode is -1 and whose
 * outputs are empty.
 */
#include "tests/tools/tool_runner.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

#ifdef _WIN32
#include "platform/handle.h"
#include "platform/wide.h"
#include "platform/windows_header.h"
#include "tests/support/windows_process.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#endif

namespace testing_support {
namespace {

#ifdef _WIN32

// The TRUE in SECURITY_ATTRIBUTES makes the handle inheritable. Output files are created or
// truncated, and the input file must already exist.
platform::FileHandle Inheritable(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return platform::FileHandle(CreateFileW(platform::Widen(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                          write ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr));
}
#endif

}  // namespace

ToolResult RunTool(const std::string& name, const std::vector<std::string>& args, const std::string& input) {
  ToolResult r;
  TempDir io;
  std::string inPath = io.path() + "stdin.txt", outPath = io.path() + "stdout.txt", errPath = io.path() + "stderr.txt";
  WriteFile(inPath, input);
#ifdef _WIN32
  std::wstring cmd = QuoteArg(HostPath(std::string(UPD_TOOLS_BIN "/") + name + ".exe"));
  for (const auto& a : args) cmd += L" " + QuoteArg(a);
  platform::FileHandle in = Inheritable(inPath, false), out = Inheritable(outPath, true),
                       err = Inheritable(errPath, true);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in.get();
  si.hStdOutput = out.get();
  si.hStdError = err.get();
  PROCESS_INFORMATION pi{};
  // bInheritHandles must be TRUE for the child to receive the three handles in si.
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    ADD_FAILURE() << "cannot start " << name;
    return r;
  }
  platform::Handle process(pi.hProcess), thread(pi.hThread);
  if (WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) {
    // The early return leaves exitCode at -1, so 99 is never reported.
    TerminateProcess(process.get(), 99);
    ADD_FAILURE() << name << " did not end";
    return r;
  }
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  r.exitCode = static_cast<int>(code);
  // The parent's handles are closed before the output files are read.
  in.reset();
  out.reset();
  err.reset();
#else
  std::vector<std::string> argv = {std::string(UPD_TOOLS_BIN "/") + name};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  // execv needs non-const char*, and these pointers stay valid while argv is alive.
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int i = ::open(inPath.c_str(), O_RDONLY);
    int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(i, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
  }
  if (pid < 0) {
    ADD_FAILURE() << "cannot start " << name;
    return r;
  }
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The child is polled every 5 ms rather than waited on, so the deadline can be enforced.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << name << " did not end";
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child ended by a signal reports -1.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  return r;
}

}  // namespace testing_support
