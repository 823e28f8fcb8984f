// One large file from nginx on 127.0.0.1: our transfer layer (CQIRAUpdateIntf::GetRemoteFile)
// against the curl command-line tool, side by side in one run. Prints both times, their ratio
// and this process's peak memory (VmHWM), which stays small whatever the file's size.
//
//   transfer_bench [--mb N] [--runs R]      (N = 512, R = 3: the best run of each counts)
//
// Needs nginx and curl.
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/bench_common.h"
#include "platform/fs.h"
#include "service/update_intf.h"

extern char** environ;

namespace {

using namespace bench;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Peak resident memory in KiB from the VmHWM line, read with atol past the six-character key so
// leading spaces are skipped and the " kB" suffix ends the number; -1 when no such line is found.
long PeakKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t mb = 512;
  int runs = 3;
  // Options come in key and value pairs; an unknown key is skipped with its value and a trailing
  // key without one is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    if (k == "--mb") mb = std::atoll(argv[i + 1]);
    else if (k == "--runs") runs = std::atoi(argv[i + 1]);
  }
  char tmpl[] = "/tmp/transfer-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string dir = tmpl;
  platform::CreateDirectories(dir + "/root/1");
  platform::CreateDirectories(dir + "/logs");
  // For the default 512 this is 536,870,912 bytes, the size both downloads must reach to count.
  const int64_t size = mb * 1024 * 1024;
  std::printf("writing a %lld MiB file...\n", static_cast<long long>(mb));
  FillFile(dir + "/root/1/big.bin", static_cast<size_t>(size), 1);

  uint16_t port = FreePort();
  std::ostringstream conf;
  // A root master hands its workers to the user directive's user, so naming root keeps them able
  // to read the private temporary directory.
  if (geteuid() == 0) conf << "user root;\n";
  // No access log is kept: only the time and the written size are measured here.
  conf << "daemon off;\nworker_processes 1;\npid " << dir << "/logs/nginx.pid;\nerror_log " << dir
       << "/logs/error.log;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n  sendfile on;\n"
       << "  client_body_temp_path " << dir << "/logs/body;\n"
       << "  server { listen 127.0.0.1:" << port << "; root " << dir << "/root; }\n}\n";
  std::ofstream(dir + "/nginx.conf") << conf.str();
  pid_t nginx = 0;
  Run({"nginx", "-p", dir, "-c", dir + "/nginx.conf", "-e", dir + "/logs/error.log"}, false, &nginx);
  // Polls every 10 ms for at most 500 tries, about five seconds.
  for (int i = 0; i < 500 && !PortAnswers(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!PortAnswers(port)) {
    std::fprintf(stderr, "nginx did not start\n");
    return 1;
  }

  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/1/big.bin";
  std::string ours = dir + "/ours.bin", theirs = dir + "/curl.bin";
  double bestOurs = 1e9, bestCurl = 1e9;
  bool ok = true;
  CQIRAUpdateIntf intf({{"127.0.0.1", port}}, false);
  for (int r = 0; r < runs && ok; ++r) {
    auto t = Clock::now();
    // A run passes only if the call succeeds and the written file has the full size; the time is
    // kept even when it fails.
    ok = intf.GetRemoteFile(1, "big.bin", ours, nullptr, 0).ok() && platform::FileSize(ours) == size;
    bestOurs = std::min(bestOurs, Seconds(t));
    platform::RemoveFile(ours);
    t = Clock::now();
    // -f makes curl exit non-zero on an HTTP error status, and --noproxy "*" keeps proxy settings
    // in the environment from routing the local request elsewhere.
    ok = ok && Run({"curl", "-s", "-f", "--noproxy", "*", "-o", theirs, url}) == 0 && platform::FileSize(theirs) == size;
    bestCurl = std::min(bestCurl, Seconds(t));
    platform::RemoveFile(theirs);
  }
  kill(nginx, SIGTERM);
  waitpid(nginx, nullptr, 0);
  Run({"rm", "-rf", dir});
  if (!ok) {
    std::fprintf(stderr, "a transfer failed\n");
    return 1;
  }
  double mib = static_cast<double>(size) / (1024 * 1024);
  std::printf("file            %.0f MiB from nginx on 127.0.0.1, best of %d\n", mib, runs);
  // Throughput is the file size over the best time: 512 MiB in 0.5 s prints 1024 MiB/s.
  std::printf("GetRemoteFile   %.3f s  %.0f MiB/s\n", bestOurs, mib / bestOurs);
  std::printf("curl            %.3f s  %.0f MiB/s\n", bestCurl, mib / bestCurl);
  // A ratio above 1 means GetRemoteFile took longer than curl.
  std::printf("ratio           %.2fx curl's time (goal: at most 1.10)\n", bestOurs / bestCurl);
  // VmHWM counts this process only, so curl, run as a child, adds nothing to the figure.
  std::printf("peak memory     %.1f MiB (VmHWM of this process; goal: under 16)\n", PeakKiB() / 1024.0);
  return 0;
}
