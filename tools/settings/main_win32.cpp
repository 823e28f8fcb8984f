// update-settings.exe: wide arguments (Chinese names survive), UTF-8 inside.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "tools/common/console.h"
#include "tools/settings/settings_tool.h"

int wmain(int argc, wchar_t** argv) {
  // Binary mode stops the C runtime from translating CR-LF pairs on stdin and stdout, so imported
  // and dumped bytes pass through unchanged.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  settings_tool::Io io;
  io.out = [](const std::string& s) { tools::WriteText(false, s); };
  io.err = [](const std::string& s) { tools::WriteText(true, s + "\n"); };
  // Reads stdin to its end in 64 KiB blocks; an empty input yields an empty string.
  io.readInput = [] {
    std::string all;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) all.append(buf, n);
    return all;
  };
  return settings_tool::Run(tools::Arguments(argc, argv), io);
}
