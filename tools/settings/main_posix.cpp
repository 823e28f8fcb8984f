// update-settings on Linux: arguments and stdio are UTF-8 bytes.
#include <cstdio>
#include <iostream>
#include <iterator>

#include "tools/settings/settings_tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  settings_tool::Io io;
  // Output is written as raw bytes with no added line end, while err appends a newline.
  io.out = [](const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); };
  io.err = [](const std::string& s) { std::fprintf(stderr, "%s\n", s.c_str()); };
  io.readInput = [] { return std::string(std::istreambuf_iterator<char>(std::cin), {}); };
  int rc = settings_tool::Run(args, io);
  // If flushing stdout fails, the exit code becomes 2, so cut-off output is never reported with
  // the tool's own code.
  return std::fflush(stdout) == 0 ? rc : 2;
}
