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

#include "bench/common/bench_common.h"
#include "platform/fs.h"
#include "settings/config_file.h"

extern char** environ;

namespace {

using namespace bench;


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
  pid_t nginx = StartNginx(dir, pub, port);
  if (nginx < 0) return false;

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
