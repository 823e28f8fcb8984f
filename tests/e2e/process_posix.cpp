/*
 * Starts child processes with posix_spawn and, when asked, captures their standard output through
 * a pipe. The child gets this process's environment, in which each extra variable replaces the
 * inherited one of the same name. Process owns a heap Impl holding the pid and, once the child is
 * reaped, its exit code: Wait polls waitpid every 10 ms and Kill sends SIGKILL, then reaps.
 * RunProgram uses the same spawn helper without a Process, reading the pipe while it polls.
 * FileHold holds nothing here, so Holds() is always false.
 */
#include "tests/e2e/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace e2e {

// done and code are set together when waitpid reaps the child; after that the pid is not waited on
// again.
struct Process::Impl {
  pid_t pid = -1;
  int outFd = -1;  // read end of the child's standard output, when captured
  bool done = false;
  // The exit status, or 128 plus the signal number when a signal ended the child: SIGKILL gives
  // 137.
  int code = -1;
};

namespace {

// Always returns a new Impl that the caller owns; pid stays -1 when the spawn fails, which
// started() reports as false.
Process::Impl* Spawn(const std::string& program, const std::vector<std::string>& args, const EnvVars& env,
                     bool capture) {
  auto* impl = new Process::Impl;
  std::vector<std::string> envText;
  // An inherited entry is dropped when it starts with an extra key followed by '='. With key "A",
  // "A=1" is dropped, but "AB=1" is kept because the character after the key is 'B'.
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const auto& [k, v] : env)
      if (std::strncmp(*e, k.c_str(), k.size()) == 0 && (*e)[k.size()] == '=') replaced = true;
    if (!replaced) envText.emplace_back(*e);
  }
  for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
  // The pointers point into envText and all, which must outlive posix_spawn; each array ends in
  // the nullptr that the call needs.
  std::vector<char*> envp, argv;
  for (auto& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  for (auto& s : all) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeFds[2] = {-1, -1};
  // O_CLOEXEC keeps both ends out of the child after exec; the dup2 copy on fd 1 lacks the flag
  // and stays open. If pipe2 fails, the child inherits stdout and outFd stays -1.
  if (capture && ::pipe2(pipeFds, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    impl->outFd = pipeFds[0];
  }
  if (posix_spawn(&impl->pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) impl->pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // Only the child then holds the write end, so reads see end-of-file once it has exited.
  if (pipeFds[1] >= 0) ::close(pipeFds[1]);
  return impl;
}

}  // namespace

Process::Process(const std::string& program, const std::vector<std::string>& args, const EnvVars& env)
    : impl_(Spawn(program, args, env, false)) {}

Process::~Process() {
  Kill();
  if (impl_->outFd >= 0) ::close(impl_->outFd);
  delete impl_;
}

bool Process::started() const { return impl_->pid > 0; }

// Polls instead of blocking so that the timeout can be kept. Once the child is reaped, later calls
// return true at once with the stored code.
bool Process::Wait(unsigned timeoutMs, int* code) {
  if (!started()) return false;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!impl_->done) {
    int status = 0;
    pid_t r = ::waitpid(impl_->pid, &status, WNOHANG);
    if (r == impl_->pid) {
      impl_->done = true;
      impl_->code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (code) *code = impl_->code;
  return true;
}

// Does nothing when the child was never started or is already reaped; otherwise it waits up to 10
// s so that the child is reaped and its code stored.
void Process::Kill() {
  if (!started() || impl_->done) return;
  ::kill(impl_->pid, SIGKILL);
  Wait(10000);
}

int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* out, unsigned timeoutMs,
        const EnvVars& env) {
  // A process of its own with the output captured; read while it runs so that it never blocks.
  Process::Impl* impl = Spawn(program, args, env, out != nullptr);
  if (impl->pid <= 0) {
    delete impl;
    return -1;
  }
  std::string text;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // With O_NONBLOCK, read on an empty pipe fails at once instead of stalling the poll loop.
  if (impl->outFd >= 0) ::fcntl(impl->outFd, F_SETFL, O_NONBLOCK);
  int result = -1;
  for (;;) {
    if (impl->outFd >= 0) {
      char buf[4096];
      ssize_t n;
      while ((n = ::read(impl->outFd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    }
    int status = 0;
    if (::waitpid(impl->pid, &status, WNOHANG) == impl->pid) {
      // Unlike Process::Wait, a child ended by a signal gives -1 here.
      result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    // On timeout the child is killed and reaped, and result stays -1.
    if (std::chrono::steady_clock::now() >= end) {
      ::kill(impl->pid, SIGKILL);
      ::waitpid(impl->pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Picks up output written just before the child exited.
  if (impl->outFd >= 0) {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(impl->outFd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::close(impl->outFd);
  }
  delete impl;
  if (out) *out = text;
  return result;
}

FileHold::FileHold(const std::string&) : handle_(nullptr) {}
FileHold::~FileHold() = default;
bool FileHold::Holds() const { return false; }
void FileHold::Release() {}

}  // namespace e2e
