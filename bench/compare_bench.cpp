// How long the comparison of an up-to-date installation takes, against md5sum over the same
// files in the same run. Builds a tree of ~2,000 files (240 MB, a few bytes to several MB) and
// a single 512 MiB file in a temporary folder, warms the page cache, and prints both times and
// their ratio (the median of several alternating rounds).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "description/compare.h"
#include "description/description.h"
#include "platform/fs.h"

namespace {

using Clock = std::chrono::steady_clock;

// CPU seconds used so far by this process (or by its waited-for children).
double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU time of the last timed runs, to tell contention from lack of parallelism.
double lastCpu = 0;

std::string MakeTempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/compare-bench-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return tmpl + "/";
}

void WriteBytes(const std::string& path, size_t size, std::mt19937_64& rng) {
  platform::FilePtr f = platform::OpenFile(path, "wb");
  if (!f) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  std::vector<uint64_t> block(1 << 17);
  while (size > 0) {
    for (auto& w : block) w = rng();
    size_t n = std::min(size, block.size() * sizeof(uint64_t));
    std::fwrite(block.data(), 1, n, f.get());
    size -= n;
  }
}

// Runs md5sum over the files (relative to folder); seconds taken.
double TimeMd5sum(const std::string& folder, const std::vector<std::string>& names) {
  std::vector<std::string> args = {"md5sum", "--"};
  args.insert(args.end(), names.begin(), names.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(stdout);  // the child must not print what the parent still buffers
  double cpu = CpuSeconds(RUSAGE_CHILDREN);
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0 || !freopen("/dev/null", "w", stdout)) _exit(126);
    execvp("md5sum", argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double s = std::chrono::duration<double>(Clock::now() - start).count();
  lastCpu = CpuSeconds(RUSAGE_CHILDREN) - cpu;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "md5sum failed\n");
    std::exit(1);
  }
  return s;
}

// Writes an unconditional release description listing the files with their digests.
std::string WriteDescription(const std::string& folder, const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const auto& n : names) paths.push_back(folder + n);
  std::vector<std::string> digests = ComputeDigests(paths);
  std::string ini = "[Version]\r\nVERSION=2.0.0.0\r\nUNCONDITIONALUPDATE=1\r\n[FILES]\r\n";
  for (const auto& n : names) ini += n + "\r\n";
  for (size_t i = 0; i < names.size(); ++i)
    ini += "[" + names[i] + "]\r\nMD5=" + digests[i] + "\r\nSIZE=" + std::to_string(platform::FileSize(paths[i])) +
           "\r\n";
  std::string path = folder + "UpdateConfig.ini";
  platform::WriteFileAtomic(path, ini);
  return path;
}

double TimeCompare(const std::string& folder, const std::string& description) {
  double cpu = CpuSeconds(RUSAGE_SELF);
  auto start = Clock::now();
  InstallList list = ParseDescription(folder, description, "1.0.0.0", "");
  double s = std::chrono::duration<double>(Clock::now() - start).count();
  lastCpu = CpuSeconds(RUSAGE_SELF) - cpu;
  if (!list.empty()) {
    std::fprintf(stderr, "the tree should be up to date, %zu files differ\n", list.size());
    std::exit(1);
  }
  return s;
}

double TimeDigests(const std::string& folder, const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const auto& n : names) paths.push_back(folder + n);
  auto start = Clock::now();
  ComputeDigests(paths);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Compare(const char* what, const std::string& folder, const std::vector<std::string>& names, int rounds) {
  std::string description = WriteDescription(folder, names);
  TimeMd5sum(folder, names);  // warm-up: everything in the page cache
  TimeCompare(folder, description);
  std::vector<double> ours, theirs, hashing, ourCpu, theirCpu;
  for (int r = 0; r < rounds; ++r) {
    theirs.push_back(TimeMd5sum(folder, names));
    theirCpu.push_back(lastCpu);
    ours.push_back(TimeCompare(folder, description));
    ourCpu.push_back(lastCpu);
    hashing.push_back(TimeDigests(folder, names));
  }
  double a = Median(ours), b = Median(theirs);
  std::printf("%-20s comparison %6.3f s (cpu %.3f s, hashing alone %.3f s)  md5sum %6.3f s (cpu %.3f s)  ratio %.2fx\n",
              what, a, Median(ourCpu), Median(hashing), b, Median(theirCpu), a / b);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string root = MakeTempFolder();
  std::mt19937_64 rng(20240601);

  // ~2,000 files, 240 MB: mostly small (log-uniform 8 B .. 256 KB), a few of 1-8 MB.
  const size_t kTotal = 240u * 1000 * 1000, kFiles = 2000;
  std::vector<size_t> sizes;
  std::uniform_real_distribution<double> logSmall(std::log(8.0), std::log(256.0 * 1024));
  size_t small = 0;
  for (size_t i = 0; i < kFiles - 60; ++i) {
    sizes.push_back(static_cast<size_t>(std::exp(logSmall(rng))));
    small += sizes.back();
  }
  size_t left = kTotal - small;
  for (size_t i = 0; i < 60; ++i) sizes.push_back(left / 60);
  std::uniform_int_distribution<size_t> spread(1 << 20, 8 << 20);
  for (size_t i = kFiles - 60; i + 1 < kFiles; i += 2) {  // uneven pairs, same sum: 1..8 MB
    size_t s = std::min(spread(rng), sizes[i] * 2 - (1 << 20));
    sizes[i + 1] = sizes[i] * 2 - s;
    sizes[i] = s;
  }
  std::shuffle(sizes.begin(), sizes.end(), rng);
  std::vector<std::string> names;
  size_t total = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::string name = "d" + std::to_string(i % 37) + "/sub" + std::to_string(i % 5) + "/f" + std::to_string(i) + ".bin";
    platform::CreateDirectories(root + name.substr(0, name.rfind('/')));
    WriteBytes(root + name, sizes[i], rng);
    names.push_back(name);
    total += sizes[i];
  }
  std::printf("tree: %zu files, %.1f MB, largest %.1f MB; %u hardware threads\n", names.size(), total / 1e6,
              *std::max_element(sizes.begin(), sizes.end()) / 1e6, std::thread::hardware_concurrency());
  Compare("tree of 2,000 files", root, names, rounds);

  std::string big = MakeTempFolder();
  WriteBytes(big + "big.bin", size_t{512} << 20, rng);
  Compare("one file of 512 MiB", big, {"big.bin"}, rounds);

  platform::RemoveTree(root);
  platform::RemoveTree(big);
  return 0;
}
