// update-publish on Linux: arguments and file names are UTF-8 already.
#include <unistd.h>

#include <cstdio>

#include "tools/publish/publish.h"

int main(int argc, char** argv) {
  publish::Console console;
  console.error = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  // "\r" returns to the start of the line and "\033[K" erases what a longer earlier line left
  // behind. Progress is shown only when stderr is a terminal.
  console.progress = [](const std::string& line) { std::fprintf(stderr, "\r%s\033[K", line.c_str()); };
  console.out = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
  console.showProgress = isatty(2) != 0;
  return publish::Run(std::vector<std::string>(argv + 1, argv + argc), console);
}
