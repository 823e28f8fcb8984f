// A first installation's fetch of a 2,000-file, 240 MB component from nginx behind the delaying
// proxy (bench/delay_proxy.h, 20 ms each way): our fetch loop with 4 lanes and with 1, against
// curl fetching the same URLs one after another on one connection and curl --parallel
// --parallel-max 4. Prints the times and ratios.
//
//   fetch_bench [--files N] [--mb M] [--delay-ms D]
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
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/delay_proxy.h"
#include "bench/common/bench_common.h"
#include "platform/fs.h"
#include "service/update_intf.h"
#include "transfer/fetch.h"

extern char** environ;

namespace {

using namespace bench;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }


}  // namespace

int main(int argc, char** argv) {
  const int files = Arg(argc, argv, "--files", 2000);
  const int totalMb = Arg(argc, argv, "--mb", 240);
  const int delayMs = Arg(argc, argv, "--delay-ms", 20);
  char tmpl[] = "/tmp/fetch-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  std::vector<std::string> names;
  // The mean bytes per file: with the defaults, 240 × 1048576 / 2000 = 125829 bytes.
  const double mean = totalMb * 1048576.0 / files;
  for (int i = 0; i < files; ++i) {
    std::string name = "d" + std::to_string(i % 40) + "/s" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".bin";
    // k = (i*7919)%1000 scales each file between 0.25 and 1.75 times the mean. For i=1, k=919
    // gives factor 1.63, about 205 KB. Seed i gives each file its own bytes, under root/1/.
    FillFile(dir + "/root/1/" + name, static_cast<size_t>(mean * (0.25 + 1.5 * ((i * 7919) % 1000) / 999.0)), i);
    names.push_back(name);
  }
  platform::CreateDirectories(dir + "/logs");
  const uint16_t port = FreePort();
  // keepalive_requests 100000 lets a single connection carry every request of a run.
  std::ofstream(dir + "/nginx.conf")
      << (geteuid() == 0 ? "user root;\n" : "") << "daemon off;\nworker_processes 1;\npid " << dir
      << "/logs/nginx.pid;\nerror_log " << dir << "/logs/error.log;\nevents { worker_connections 256; }\n"
      << "http { access_log off; sendfile on; keepalive_requests 100000;\n  client_body_temp_path " << dir
      << "/logs/body;\n  server { listen 127.0.0.1:" << port << "; root " << dir << "/root; } }\n";
  pid_t nginx = 0;
  // nginx is started without waiting; its pid is kept so it can be sent SIGTERM at the end.
  Run({"nginx", "-p", dir, "-c", dir + "/nginx.conf", "-e", dir + "/logs/error.log"}, false, &nginx);
  // The port is polled up to 500 times at 10 ms intervals, 5 s in all.
  for (int i = 0; i < 500 && !PortAnswers(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The proxy listens on its own port and forwards to nginx, adding delayMs in each direction.
  bench::DelayProxy proxy(port, std::chrono::milliseconds(delayMs));
  if (!PortAnswers(port) || !proxy.ok()) {
    std::fprintf(stderr, "fetch_bench: nginx or the proxy did not start\n");
    return 1;
  }
  std::printf("fetch_bench: %d files, %d MB, %d ms added each way\n", files, totalMb, delayMs);

  bool ok = true;
  auto ours = [&](int lanes) {
    const std::string to = dir + "/ours" + std::to_string(lanes) + "/";
    // The interface is given the proxy's address, so every request pays the added delay.
    CQIRAUpdateIntf intf({{"127.0.0.1", proxy.port()}}, false);
    auto t = Clock::now();
    // lanes is the only argument that differs between the two runs of ours.
    platform::Status s = FetchFiles(intf, 1, names, to, 2, {}, {}, lanes);
    double secs = Seconds(t);
    // The time is taken before the check. ok stays true only when the fetch succeeded and diff
    // finds the served and fetched trees equal.
    ok = ok && s.ok() && Sh("diff -r -q '" + dir + "/root/1' '" + to + "' >/dev/null");
    if (!s.ok()) std::fprintf(stderr, "fetch_bench: %s\n", s.reason().c_str());
    // Each run's output is removed, so no later run finds files already in place.
    Sh("rm -rf '" + to + "'");
    return secs;
  };
  auto curl = [&](bool parallel) {
    const std::string to = dir + "/curl" + std::to_string(parallel) + "/";
    {
      std::ofstream cfg(dir + "/curl.cfg");
      // Each file gets a url/output pair. The URL path /1/NAME matches the root/1 folder nginx
      // serves, and --create-dirs makes the subfolders.
      for (const auto& n : names)
        cfg << "url = \"http://127.0.0.1:" << proxy.port() << "/1/" << n << "\"\noutput = \"" << to << n << "\"\n";
    }
    // -f turns HTTP errors into a nonzero exit. --noproxy "*" makes curl ignore any proxy
    // settings, so requests go straight to the delaying proxy.
    std::vector<std::string> args = {"curl", "-s", "--no-progress-meter", "-f", "--noproxy", "*", "--create-dirs", "-K", dir + "/curl.cfg"};
    if (parallel) args.insert(args.end(), {"--parallel", "--parallel-max", "4"});
    auto t = Clock::now();
    int code = Run(args);
    double secs = Seconds(t);
    ok = ok && code == 0 && Sh("diff -r -q '" + dir + "/root/1' '" + to + "' >/dev/null");
    Sh("rm -rf '" + to + "'");
    return secs;
  };
  // Runs of ours and curl alternate.
  const double ours4 = ours(4);
  const double curlParallel = curl(true);
  const double ours1 = ours(1);
  const double curlSerial = curl(false);
  // nginx is stopped and reaped before its folder is removed.
  kill(nginx, SIGTERM);
  waitpid(nginx, nullptr, 0);
  Sh("rm -rf '" + dir + "'");
  // No times are printed unless every run succeeded and matched.
  if (!ok) {
    std::fprintf(stderr, "fetch_bench: a fetch failed or differs\n");
    return 1;
  }
  std::printf("ours, 4 lanes                 %.3f s\n", ours4);
  std::printf("curl --parallel-max 4         %.3f s\n", curlParallel);
  std::printf("ours, 1 lane                  %.3f s\n", ours1);
  std::printf("curl, one after another       %.3f s\n", curlSerial);
  // For example, 6 s for ours against 5 s for curl gives 1.20, just within the goal.
  std::printf("ours 4 lanes / curl parallel  %.2f (goal: at most 1.20)\n", ours4 / curlParallel);
  std::printf("curl one after another / ours 4 lanes  %.2f (goal: at least 3)\n", curlSerial / ours4);
  std::printf("ours 1 lane / curl one after another    %.2f\n", ours1 / curlSerial);
  return 0;
}
