// The delaying proxy on its own, for trying a benchmark's latency by hand:
//
//   delay_proxy TARGET_PORT [DELAY_MS]     (DELAY_MS = 20, added to each direction)
//
// Prints the port it listens on (127.0.0.1) and forwards until its standard input ends, so it
// stops with the shell or the program that started it.
#include <cstdio>
#include <cstdlib>

#include "bench/delay_proxy.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: delay_proxy TARGET_PORT [DELAY_MS]\n");
    return 2;
  }
  const int target = std::atoi(argv[1]);
  const int delay = argc > 2 ? std::atoi(argv[2]) : 20;
  bench::DelayProxy proxy(static_cast<uint16_t>(target), std::chrono::milliseconds(delay));
  if (!proxy.ok()) return 1;
  std::printf("%u\n", proxy.port());
  std::fflush(stdout);
  char buf[256];
  while (std::fread(buf, 1, sizeof buf, stdin) > 0) {
  }
  return 0;
}
