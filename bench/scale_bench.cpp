// How the native silent background update scales with the number of files: the same seeded
// generator makes a client-like tree (mostly files under 16 KiB, some of a few hundred KiB and a
// few of several MiB, about 50 files to a folder) of 2,000 and of 20,000 files. For each, nginx
// on 127.0.0.1 serves a release with 1 % of the files changed; the updater brings a copy of the
// old tree up to it (the update), then runs once more against the now current tree (the
// up-to-date check). Prints both times per file for each size, their growth from the small tree
// to the large one and the updater's peak memory.
//
//   scale_bench [--small N] [--large N] [--runs R] [--log]   (R = 3: the best run counts;
//                                                              --log prints each size's last run log)
//
// Needs nginx and the native build's bin/Update and bin/update-publish.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "settings/config_file.h"

extern char** environ;

namespace {

struct Outcome {
  int code = -1;
  double seconds = 0;
  long peakKiB = 0;
};

// Runs a program to its end; its time and peak resident memory (wait4's, of that child alone).
Outcome RunTimed(std::vector<std::string> args, const std::vector<std::string>& extraEnv = {}) {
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
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return out;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  out.peakKiB = usage.ru_maxrss;
  return out;
}

bool Sh(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

void FillFile(const std::string& path, size_t size, uint64_t seed) {
  platform::FilePtr f = platform::OpenFile(path, "wb");
  if (!f) {
    std::fprintf(stderr, "scale_bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  std::vector<uint64_t> buf(8192);
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t done = 0; done < size;) {
    for (auto& w : buf) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      w = x;
    }
    size_t n = std::min(size - done, buf.size() * sizeof(uint64_t));
    std::fwrite(buf.data(), 1, n, f.get());
    done += n;
  }
}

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

std::string FindProgram(const std::string& name) {
  std::string here = platform::ExecutableFolder();
  for (const char* rel : {"../bin/", "", "../../bin/", "bin/"})
    if (platform::PathExists(here + rel + name)) return here + rel + name;
  return {};
}

int Arg(int argc, char** argv, const char* name, int def) {
  for (int i = 1; i + 1 < argc; ++i)
    if (!std::strcmp(argv[i], name)) return std::atoi(argv[i + 1]);
  return def;
}

bool Flag(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], name)) return true;
  return false;
}

// A client-like size: the seeded generator gives the same mix at every tree size, so that the
// bytes per file, and with them the hashing per file, stay the same from the small tree to the
// large one.
size_t SizeOf(int i, std::mt19937_64& rng) {
  auto logUniform = [&](double lo, double hi) {
    return static_cast<size_t>(std::exp(std::uniform_real_distribution<double>(std::log(lo), std::log(hi))(rng)));
  };
  if (i % 250 == 7) return 1048576 + rng() % (3 * 1048576);  // 0.4 %: 1 to 4 MiB
  if (i % 25 == 3) return logUniform(16384, 524288);         // 4 %: 16 to 512 KiB
  return logUniform(64, 16384);                              // the rest: under 16 KiB
}

std::string NameOf(int i) {
  // About 50 files to a folder, folders two levels deep, as an installed program spreads them.
  const int folder = i / 50;
  return "/m" + std::to_string(folder % 20) + "/p" + std::to_string(folder / 20) + "/f" + std::to_string(i) +
         (i % 3 == 0 ? ".dll" : i % 3 == 1 ? ".dat" : ".png");
}

struct SizeResult {
  int files = 0;
  double megabytes = 0;
  double update = 1e9, check = 1e9;  // best seconds
  long peakKiB = 0;
};

bool RunSize(int files, int runs, bool printLog, const std::string& update, const std::string& publish,
             SizeResult& result) {
  char tmpl[] = "/tmp/scale-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  const std::string dir = tmpl;
  const std::string oldTree = dir + "/old", newTree = dir + "/new", pub = dir + "/pub";
  const int changed = std::max(1, files / 100);
  std::mt19937_64 rng(20240601);
  uint64_t bytes = 0;
  std::string lastFolder;
  for (int i = 0; i < files; ++i) {
    const std::string name = NameOf(i);
    const std::string folder = name.substr(0, name.rfind('/'));
    if (folder != lastFolder) {
      platform::CreateDirectories(oldTree + folder);
      platform::CreateDirectories(newTree + folder);
      lastFolder = folder;
    }
    const size_t size = SizeOf(i, rng);
    bytes += size;
    FillFile(oldTree + name, size, i);
    // Every hundredth file changes, spread over the whole tree.
    if (i % 100 == 37 && i / 100 < changed)
      FillFile(newTree + name, size + 100, i + 1000000);
    else if (::link((oldTree + name).c_str(), (newTree + name).c_str()) != 0)
      return false;
  }
  result.files = files;
  result.megabytes = bytes / 1e6;
  std::printf("scale_bench: %d files, %.0f MB, %d changed\n", files, result.megabytes, changed);
  std::fflush(stdout);
  if (!Sh("'" + publish + "' --component --type 2 '" + newTree + "' '" + pub + "' >/dev/null")) return false;

  uint16_t port = FreePort();
  {
    platform::FilePtr conf = platform::OpenFile(dir + "/nginx.conf", "w");
    std::fprintf(conf.get(),
                 "%sdaemon off;\nworker_processes 1;\npid %s/nginx.pid;\nerror_log %s/error.log;\n"
                 "events { worker_connections 64; }\nhttp { access_log off; sendfile on;\n"
                 "  client_body_temp_path %s/t; proxy_temp_path %s/t; fastcgi_temp_path %s/t;\n"
                 "  uwsgi_temp_path %s/t; scgi_temp_path %s/t;\n"
                 "  server { listen 127.0.0.1:%u; root %s; } }\n",
                 geteuid() == 0 ? "user root;\n" : "", dir.c_str(), dir.c_str(), dir.c_str(), dir.c_str(),
                 dir.c_str(), dir.c_str(), dir.c_str(), port, pub.c_str());
  }
  pid_t nginx;
  std::vector<std::string> nargs = {"nginx", "-c", dir + "/nginx.conf", "-p", dir};
  std::vector<char*> nargv;
  for (auto& a : nargs) nargv.push_back(a.data());
  nargv.push_back(nullptr);
  if (posix_spawnp(&nginx, "nginx", nullptr, nullptr, nargv.data(), environ) != 0) return false;
  for (int i = 0; i < 200 && !PortAnswers(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));

  bool ok = true;
  for (int r = 0; r < runs && ok; ++r) {
    const std::string app = dir + "/app", ours = app + "/Tool";
    Sh("rm -rf '" + app + "' && mkdir -p '" + app + "' && cp -r '" + oldTree + "' '" + ours + "' && cp '" + update +
       "' '" + app + "/Update'");
    CCryptConfigFile config(app + "/Config.dat", "");
    config.WriteString("Update", "ServerIP", "127.0.0.1");
    config.WriteInteger("Update", "ServerPort", port);
    CCryptConfigFile(app + "/UserConfig.dat", "").WriteInteger("Server", "UseProxy", 0);
    Sh("sync");

    const std::vector<std::string> cmd = {app + "/Update", "-silent", "-t:2", "-d:Tool"};
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + app};
    Outcome u = RunTimed(cmd, env);
    ok = u.code == 0 && Sh("diff -r -q -x config.ini '" + pub + "/2' '" + ours + "' >/dev/null");
    Outcome c = ok ? RunTimed(cmd, env) : Outcome{};
    ok = ok && c.code == 0;
    std::printf("  run %d: update %.3f s (peak %ld KiB), up-to-date check %.3f s (peak %ld KiB)%s\n", r + 1,
                u.seconds, u.peakKiB, c.seconds, c.peakKiB, ok ? "" : "  -- FAILED");
    std::fflush(stdout);
    result.update = std::min(result.update, u.seconds);
    result.check = std::min(result.check, c.seconds);
    result.peakKiB = std::max({result.peakKiB, u.peakKiB, c.peakKiB});
    if (printLog && (r + 1 == runs || !ok)) Sh("cat '" + app + "/Update.log'");
  }
  ::kill(nginx, SIGTERM);
  ::waitpid(nginx, nullptr, 0);
  Sh("rm -rf '" + dir + "'");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int small = Arg(argc, argv, "--small", 2000);
  const int large = Arg(argc, argv, "--large", 20000);
  const int runs = Arg(argc, argv, "--runs", 3);
  const bool printLog = Flag(argc, argv, "--log");
  const std::string update = FindProgram("Update"), publish = FindProgram("update-publish");
  if (update.empty() || publish.empty()) {
    std::fprintf(stderr, "scale_bench: bin/Update and bin/update-publish of the native build are needed\n");
    return 1;
  }
  SizeResult a, b;
  if (!RunSize(small, runs, printLog, update, publish, a) || !RunSize(large, runs, printLog, update, publish, b)) {
    std::fprintf(stderr, "scale_bench: a run failed\n");
    return 1;
  }
  auto perFileMs = [](double s, int n) { return s * 1000.0 / n; };
  for (const SizeResult* r : {&a, &b})
    std::printf("scale_bench: %6d files, %4.0f MB: update %.3f s (%.4f ms/file), up-to-date check %.3f s "
                "(%.4f ms/file), peak memory %.1f MiB\n",
                r->files, r->megabytes, r->update, perFileMs(r->update, r->files), r->check,
                perFileMs(r->check, r->files), r->peakKiB / 1024.0);
  const double growUpdate = perFileMs(b.update, b.files) / perFileMs(a.update, a.files) - 1;
  const double growCheck = perFileMs(b.check, b.files) / perFileMs(a.check, a.files) - 1;
  std::printf("scale_bench: time per file grows %+.0f %% (update) and %+.0f %% (up-to-date check) from %d to %d "
              "files (goal <= +20 %%); peak memory %.1f MiB (goal < 32)\n",
              growUpdate * 100, growCheck * 100, a.files, b.files, std::max(a.peakKiB, b.peakKiB) / 1024.0);
  return 0;
}
