// The whole native silent background update of a 2,000-file, 240 MB component with 20 changed
// files, served by nginx on 127.0.0.1, against rsync -rc --checksum-choice=md5 bringing the same
// old tree up to the same new one. Prints both times, their ratio and the updater's peak memory,
// and the time of the up-to-date check (the updater run once more on the updated tree).
//
//   update_bench [--files N] [--mb M] [--changed K] [--runs R] [--program "LAUNCHER... FILE"]...
//
// R = 3: the best run counts. Each --program is timed beside the native one in every run: FILE
// is copied into the application folder, as the program finds its folder from its own path,
// and run there through the launcher, e.g. --program "wine build/win64/bin/Update.exe".
//
// Needs nginx, rsync and the native build's bin/Update and bin/update-publish.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/bench_common.h"
#include "platform/fs.h"
#include "settings/config_file.h"

extern char** environ;

namespace {

using namespace bench;


// A program to time: the words before the last start it, the last is the file run from the
// application folder.
struct Program {
  std::string label;
  std::vector<std::string> launcher;
  std::string file;
  double update = 1e9, check = 1e9;  // best seconds
  long peakKiB = 0;
};

Program ParseProgram(const std::string& text) {
  Program p;
  p.label = text;
  std::vector<std::string> words;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) words.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  if (words.empty()) return p;
  p.file = words.back();
  words.pop_back();
  p.launcher = words;
  p.label.clear();
  for (const auto& w : words) p.label += w + " ";
  p.label += p.file.substr(p.file.rfind('/') + 1);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = Arg(argc, argv, "--files", 2000);
  const int totalMb = Arg(argc, argv, "--mb", 240);
  const int changed = Arg(argc, argv, "--changed", 20);
  const int runs = Arg(argc, argv, "--runs", 3);  // the best of three evens out a busy machine
  const std::string update = FindProgram("Update"), publish = FindProgram("update-publish");
  if (update.empty() || publish.empty()) {
    std::fprintf(stderr, "update_bench: bin/Update and bin/update-publish of the native build are needed\n");
    return 1;
  }
  std::vector<Program> programs(1);
  programs[0].label = "native Update";
  programs[0].file = update;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--program") != 0) continue;
    programs.push_back(ParseProgram(argv[i + 1]));
    if (programs.back().file.empty() || !platform::PathExists(programs.back().file)) {
      std::fprintf(stderr, "update_bench: no program file in \"%s\"\n", argv[i + 1]);
      return 1;
    }
  }
  char tmpl[] = "/tmp/update-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  const std::string oldTree = dir + "/old", newTree = dir + "/new", pub = dir + "/pub";

  // Sizes vary from small to a few times the mean, as in a real program folder.
  std::vector<size_t> sizes(files);
  const double mean = totalMb * 1048576.0 / files;
  for (int i = 0; i < files; ++i) sizes[i] = static_cast<size_t>(mean * (0.25 + 1.5 * ((i * 7919) % 1000) / 999.0));
  std::printf("update_bench: %d files, %.0f MB, %d changed\n", files, totalMb * 1.0, changed);
  for (int i = 0; i < files; ++i) {
    std::string name = "/d" + std::to_string(i % 40) + "/s" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".bin";
    FillFile(oldTree + name, sizes[i], i);
    bool isChanged = i % (files / std::max(changed, 1)) == 0 && i / (files / std::max(changed, 1)) < changed;
    if (isChanged) FillFile(newTree + name, sizes[i] + 100, i + 1000000);
    else Sh("mkdir -p '" + newTree + name.substr(0, name.rfind('/')) + "' && ln '" + oldTree + name + "' '" + newTree + name + "'");
  }
  if (!Sh("'" + publish + "' --component --type 2 '" + newTree + "' '" + pub + "' >/dev/null")) return 1;

  uint16_t port = FreePort();
  pid_t nginx = StartNginx(dir, pub, port);
  if (nginx < 0) return 1;

  double bestRsync = 1e9;
  bool ok = true;
  for (int r = 0; r < runs && ok; ++r) {
    const std::string theirs = dir + "/rsync" + std::to_string(r);
    for (size_t p = 0; p < programs.size() && ok; ++p) {
      Program& prog = programs[p];
      const std::string app = dir + "/app" + std::to_string(r) + "-" + std::to_string(p), ours = app + "/Tool";
      const std::string file = app + "/" + prog.file.substr(prog.file.rfind('/') + 1);
      Sh("mkdir -p '" + app + "' && cp -r '" + oldTree + "' '" + ours + "' && cp '" + prog.file + "' '" + file + "'");
      CCryptConfigFile config(app + "/Config.dat", "");
      config.WriteString("Update", "ServerIP", "127.0.0.1");
      config.WriteInteger("Update", "ServerPort", port);
      CCryptConfigFile(app + "/UserConfig.dat", "").WriteInteger("Server", "UseProxy", 0);
      Sh("sync");

      std::vector<std::string> cmd = prog.launcher;
      cmd.insert(cmd.end(), {file, "-silent", "-t:2", "-d:Tool"});
      const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + app};
      Outcome o = RunTimed(cmd, env);
      ok = o.code == 0 && Sh("diff -r -q -x config.ini '" + pub + "/2' '" + ours + "' >/dev/null");
      // The same program once more on the tree it just brought up to date: the up-to-date check.
      Outcome c = ok ? RunTimed(cmd, env) : Outcome{};
      ok = ok && c.code == 0;
      std::printf("run %d: %s: update %.3f s (CPU %.3f s, peak %ld KiB), up-to-date check %.3f s (peak %ld KiB)%s\n",
                  r + 1, prog.label.c_str(), o.seconds, o.cpuSeconds, o.peakKiB, c.seconds, c.peakKiB,
                  ok ? "" : "  -- RESULT DIFFERS");
      if (!ok) Sh("cat '" + app + "/Update.log' >&2");
      prog.update = std::min(prog.update, o.seconds);
      prog.check = std::min(prog.check, c.seconds);
      prog.peakKiB = std::max({prog.peakKiB, o.peakKiB, c.peakKiB});
      Sh("rm -rf '" + app + "'");
    }
    if (!ok) break;
    Sh("cp -r '" + oldTree + "' '" + theirs + "' && sync");
    Outcome rs = RunTimed({"rsync", "-rc", "--checksum-choice=md5", "--exclude=/config.ini", pub + "/2/", theirs + "/"});
    ok = rs.code == 0 && Sh("diff -r -q -x config.ini '" + pub + "/2' '" + theirs + "' >/dev/null");
    std::printf("run %d: rsync %.3f s (CPU %.3f s)%s\n", r + 1, rs.seconds, rs.cpuSeconds, ok ? "" : "  -- RESULT DIFFERS");
    bestRsync = std::min(bestRsync, rs.seconds);
    Sh("rm -rf '" + theirs + "'");
  }
  ::kill(nginx, SIGTERM);
  ::waitpid(nginx, nullptr, 0);
  Sh("rm -rf '" + dir + "'");
  if (!ok) return 1;
  const Program& native = programs[0];
  std::printf("update_bench: updater %.3f s, rsync %.3f s, ratio %.2f (goal <= 0.50); peak memory %.1f MiB (goal < 32)\n",
              native.update, bestRsync, native.update / bestRsync, native.peakKiB / 1024.0);
  for (const Program& p : programs)
    std::printf("update_bench: %s: update %.3f s (%.2fx native), up-to-date check %.3f s (%.2fx native), "
                "peak memory %.1f MiB\n",
                p.label.c_str(), p.update, p.update / native.update, p.check, p.check / native.check,
                p.peakKiB / 1024.0);
  return 0;
}
