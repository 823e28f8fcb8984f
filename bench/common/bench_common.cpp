/*
 * Gives the benchmark programs shared helpers. Programs are started through posix_spawnp with a
 * PATH lookup, and are timed by the steady clock and by the rusage that wait4 reports. Files are
 * filled with xorshift bytes from a seed. Loopback ports are probed by connecting, and nginx is
 * started on a configuration written here and then polled until it answers. None of the functions
 * keep state between calls. A spawned child is either waited for, or its process id is handed back
 * so the caller can stop it.
 */
#include "bench/common/bench_common.h"

#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/fs.h"

extern char** environ;

namespace bench {

// args is taken by value so that argv can point at its strings' writable data. The child sees this
// process's whole environment with the extraEnv entries appended after it.
Outcome RunTimed(std::vector<std::string> args, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) envText.emplace_back(*e);
  envText.insert(envText.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  Outcome out;
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  // A failed spawn returns the default Outcome: code -1 and zero times.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return out;
  int status = 0;
  rusage usage{};
  // Linux counts the children the process waited for in too (rsync's receiver, for one).
  wait4(pid, &status, 0, &usage);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A child ended by a signal also reports -1.
  out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // On Linux ru_maxrss is counted in kilobytes, hence the KiB field.
  out.peakKiB = usage.ru_maxrss;
  auto secs = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  out.cpuSeconds = secs(usage.ru_utime) + secs(usage.ru_stime);
  return out;
}

int Run(std::vector<std::string> args, bool wait, int* started) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  // Unlike RunTimed, the child inherits this process's environment unchanged.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  if (started) *started = pid;
  // Without wait the child keeps running; the caller stops it through the id written to started.
  if (!wait) return 0;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Sh(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

void FillFile(const std::string& path, size_t size, uint64_t seed) {
  // The folders up to the last slash are created first.
  platform::CreateDirectories(path.substr(0, path.rfind('/')));
  platform::FilePtr f = platform::OpenFile(path, "wb");
  if (!f) {
    std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  // 8192 words, 64 KiB, are regenerated in full on every pass.
  std::vector<uint64_t> buf(8192);
  // The multiply spreads nearby seeds apart, and the added 1 keeps seed 0 from starting xorshift
  // at 0, where it would stay.
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t done = 0; done < size;) {
    for (auto& w : buf) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      w = x;
    }
    // The last block is cut to what remains: a size of 100000 writes 65536 and then 34464 bytes.
    size_t n = std::min(size - done, buf.size() * sizeof(uint64_t));
    std::fwrite(buf.data(), 1, n, f.get());
    done += n;
  }
}

// Binding port 0 lets the system pick an unused loopback port, which getsockname reads back before
// the socket is closed.
uint16_t FreePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

bool PortAnswers(uint16_t port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// The configuration is written in its own scope so that the file is closed before nginx reads it.
int StartNginx(const std::string& dir, const std::string& root, uint16_t port) {
  {
    platform::FilePtr conf = platform::OpenFile(dir + "/nginx.conf", "w");
    if (!conf) return -1;
    // As root, the configuration adds "user root" so the worker keeps root. All temporary paths
    // are kept under dir/t.
    std::fprintf(conf.get(),
                 "%sdaemon off;\nworker_processes 1;\npid %s/nginx.pid;\nerror_log %s/error.log;\n"
                 "events { worker_connections 64; }\nhttp { access_log off; sendfile on;\n"
                 "  client_body_temp_path %s/t; proxy_temp_path %s/t; fastcgi_temp_path %s/t;\n"
                 "  uwsgi_temp_path %s/t; scgi_temp_path %s/t;\n"
                 "  server { listen 127.0.0.1:%u; root %s; } }\n",
                 geteuid() == 0 ? "user root;\n" : "", dir.c_str(), dir.c_str(), dir.c_str(), dir.c_str(),
                 dir.c_str(), dir.c_str(), dir.c_str(), port, root.c_str());
  }
  pid_t nginx;
  std::vector<std::string> nargs = {"nginx", "-c", dir + "/nginx.conf", "-p", dir};
  std::vector<char*> nargv;
  for (auto& a : nargs) nargv.push_back(a.data());
  nargv.push_back(nullptr);
  if (posix_spawnp(&nginx, "nginx", nullptr, nullptr, nargv.data(), environ) != 0) return -1;
  // The port is polled up to 200 times at 20 ms intervals, about 4 s. The pid is returned even if
  // nginx never answered.
  for (int i = 0; i < 200 && !PortAnswers(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return nginx;
}

// The candidates are tried in order, each appended directly to the executable's folder, and the
// first that exists wins.
std::string FindProgram(const std::string& name) {
  std::string here = platform::ExecutableFolder();
  for (const char* rel : {"../bin/", "", "../../bin/", "bin/"})
    if (platform::PathExists(here + rel + name)) return here + rel + name;
  return {};
}

// The loop stops before the last argument, so argv[i + 1] always exists. A value that is not a
// number reads as 0 through atoi: "--files x" gives 0.
int Arg(int argc, char** argv, const char* name, int def) {
  for (int i = 1; i + 1 < argc; ++i)
    if (!std::strcmp(argv[i], name)) return std::atoi(argv[i + 1]);
  return def;
}

// Any argument after the program name matches, even one that is another option's value.
bool Flag(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], name)) return true;
  return false;
}

}  // namespace bench
