// Finishing a 512 MiB download that was cut at 90 %: resuming what the cut kept (a Range
// request guarded by If-Range, as GetRemoteFile does with NAME.part) against starting over.
// Prints the bytes nginx sent and the time each took, in one run.
//
//   resume_bench [--mb N] [--runs R] [--percent P]   (N = 512, R = 3, P = 90: the best run counts)
//
// Needs nginx.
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
#include "platform/http.h"
#include "service/update_intf.h"

extern char** environ;

namespace {

using namespace bench;

using Clock = std::chrono::steady_clock;

// Seconds elapsed since the given point, read from the steady clock so that a wall-clock change
// during a run cannot skew a timing.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The server's validator of the file, as a download would keep it beside NAME.part.
class HeadOnly : public platform::HttpSink {
 public:
  // Only the ETag of the response head is kept; no body byte is stored, as Write discards its
  // input and returns false.
  bool Begin(const platform::HttpHead& head) override {
    etag = head.etag;
    return false;
  }
  bool Write(const char*, size_t) override { return false; }
  std::string etag;
};

// NAME.part holding the first bytes of the whole file, and its validator.
bool MakePartial(const std::string& whole, const std::string& part, int64_t bytes, const std::string& etag) {
  // Copies the first bytes of the whole file in 1 MiB chunks, stopping on any short read or write;
  // for 512 MiB at 90 % that is 460 full chunks and a last one of 838,850 bytes.
  platform::FilePtr in = platform::OpenFile(whole, "rb"), out = platform::OpenFile(part, "wb");
  if (!in || !out) return false;
  std::vector<char> buf(1 << 20);
  for (int64_t done = 0; done < bytes;) {
    size_t n = static_cast<size_t>(std::min<int64_t>(bytes - done, buf.size()));
    if (std::fread(buf.data(), 1, n, in.get()) != n || std::fwrite(buf.data(), 1, n, out.get()) != n) return false;
    done += static_cast<int64_t>(n);
  }
  // The validator goes to a file named after the part plus ".etag"; the copy counts as made only
  // if that write also succeeds.
  return platform::WriteFileAtomic(part + ".etag", etag);
}

// Body bytes of the last request in nginx's access log ("$status $body_bytes_sent").
long long LastBytes(const std::string& log) {
  // Reads the whole log, keeping its last non-empty line, so an empty or missing log leaves status
  // extraction failing and -1 returned as the byte count.
  std::ifstream in(log);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  long long status = 0, bytes = -1;
  std::istringstream(last) >> status >> bytes;
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t mb = 512;
  int runs = 3, percent = 90;
  // Options come in key and value pairs; an unknown key is skipped along with its value, and a
  // last key with no value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    if (k == "--mb") mb = std::atoll(argv[i + 1]);
    else if (k == "--runs") runs = std::atoi(argv[i + 1]);
    else if (k == "--percent") percent = std::atoi(argv[i + 1]);
  }
  // mkdtemp replaces the X's in place, so tmpl then holds the name of the new directory.
  char tmpl[] = "/tmp/resume-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string dir = tmpl;
  platform::CreateDirectories(dir + "/root/1");
  platform::CreateDirectories(dir + "/logs");
  // Dividing before multiplying keeps the kept length just under the percentage: 536,870,912 / 100
  // = 5,368,709, times 90 gives 483,183,810 bytes, leaving 53,687,102 to fetch.
  const int64_t size = mb * 1024 * 1024, kept = size / 100 * percent;
  std::printf("writing a %lld MiB file...\n", static_cast<long long>(mb));
  FillFile(dir + "/root/1/big.bin", static_cast<size_t>(size), 1);

  uint16_t port = FreePort();
  std::ostringstream conf;
  // A root master switches its workers to the user directive's user, so naming root keeps them
  // able to read the private temporary directory.
  if (geteuid() == 0) conf << "user root;\n";
  // The b format logs just status and body bytes, the two fields LastBytes parses; daemon off
  // keeps nginx in the foreground so its pid stays the one kept for kill and waitpid.
  conf << "daemon off;\nworker_processes 1;\npid " << dir << "/logs/nginx.pid;\nerror_log " << dir
       << "/logs/error.log;\nevents { worker_connections 64; }\nhttp {\n"
       << "  log_format b '$status $body_bytes_sent';\n  access_log " << dir << "/logs/access.log b;\n"
       << "  sendfile on;\n  client_body_temp_path " << dir << "/logs/body;\n"
       << "  server { listen 127.0.0.1:" << port << "; root " << dir << "/root; }\n}\n";
  std::ofstream(dir + "/nginx.conf") << conf.str();
  pid_t nginx = 0;
  Run({"nginx", "-p", dir, "-c", dir + "/nginx.conf", "-e", dir + "/logs/error.log"}, false, &nginx);
  // Polls every 10 ms for at most 500 tries, about five seconds in all.
  for (int i = 0; i < 500 && !PortAnswers(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!PortAnswers(port)) {
    std::fprintf(stderr, "nginx did not start\n");
    return 1;
  }

  const std::string log = dir + "/logs/access.log", target = dir + "/big.bin", part = target + ".part";
  HeadOnly head;
  platform::HttpRequest req;
  req.url = "http://127.0.0.1:" + std::to_string(port) + "/1/big.bin";
  // One request against the served file, made only to learn its ETag for the partial file's
  // validator.
  platform::HttpClient().Transfer(req, head);

  CQIRAUpdateIntf intf({{"127.0.0.1", port}}, false);
  double bestResume = 1e9, bestOver = 1e9;
  long long resumeBytes = -1, overBytes = -1;
  // Without an ETag no run starts and the benchmark reports a failed transfer.
  bool ok = !head.etag.empty();
  for (int r = 0; r < runs && ok; ++r) {
    // The partial file is rebuilt at each run, so every resume starts from the same kept bytes.
    ok = MakePartial(dir + "/root/1/big.bin", part, kept, head.etag);
    auto t = Clock::now();
    // A run passes only if the transfer resumed from exactly the kept length and the result has
    // the whole file's size.
    ok = ok && intf.GetRemoteFile(1, "big.bin", target, nullptr, 0, size).ok() && intf.ResumedFrom() == kept &&
         platform::FileSize(target) == size;
    bestResume = std::min(bestResume, Seconds(t));
    // The access log line is written after the last byte is sent, so reading it at once could
    // catch the previous request.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // nginx logs after the last byte
    resumeBytes = LastBytes(log);
    platform::RemoveFile(target);

    t = Clock::now();
    // No partial file is made here, and ResumedFrom is not checked, so this transfer fetches the
    // whole file.
    ok = ok && intf.GetRemoteFile(1, "big.bin", target, nullptr, 0, size).ok() && platform::FileSize(target) == size;
    bestOver = std::min(bestOver, Seconds(t));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    overBytes = LastBytes(log);
    platform::RemoveFile(target);
  }
  // nginx is stopped and reaped before its directory, logs included, is removed.
  kill(nginx, SIGTERM);
  waitpid(nginx, nullptr, 0);
  Run({"rm", "-rf", dir});
  if (!ok) {
    std::fprintf(stderr, "a transfer failed\n");
    return 1;
  }
  const double mib = 1024.0 * 1024;
  std::printf("file            %.0f MiB from nginx on 127.0.0.1, cut at %d %%, best of %d\n", size / mib, percent, runs);
  std::printf("resumed         %.3f s  %.1f MiB sent\n", bestResume, resumeBytes / mib);
  std::printf("started over    %.3f s  %.1f MiB sent\n", bestOver, overBytes / mib);
  // With the defaults the bytes ratio comes to about 53,687,102 / 536,870,912, near 0.10.
  std::printf("ratio           %.2fx the time, %.2fx the bytes\n", bestResume / bestOver,
              static_cast<double>(resumeBytes) / overBytes);
  return 0;
}
