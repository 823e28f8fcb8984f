// Starting the updater and the tools as separate processes of this build, waiting for them
// with a bound, and stopping them hard (as a crash or a killed process would end).
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace e2e {

using EnvVars = std::vector<std::pair<std::string, std::string>>;

class Process {
 public:
  // Starts program (a path as this build sees it) with the arguments and extra environment.
  Process(const std::string& program, const std::vector<std::string>& args, const EnvVars& env = {});
  ~Process();  // kills a process that is still running
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const;
  // Waits at most timeoutMs; true when the process ended, its exit code in code.
  bool Wait(unsigned timeoutMs, int* code = nullptr);
  // Ends the process at once, without any chance to clean up.
  void Kill();

  struct Impl;  // the OS's process handle and pipe

 private:
  Impl* impl_;
};

// Holds a file open the way a running program holds its executable: it may be renamed but not
// replaced. Only Windows has such holds; elsewhere the object holds nothing (Holds() false).
class FileHold {
 public:
  explicit FileHold(const std::string& path);
  ~FileHold();
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;
  bool Holds() const;
  void Release();

 private:
  void* handle_;
};

// Runs a program to its end (at most timeoutMs); its standard output in out. -1 when it could
// not be started or did not end in time (it is killed then).
int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* out = nullptr,
        unsigned timeoutMs = 60000, const EnvVars& env = {});

}  // namespace e2e
