// update-publish.exe: wide arguments (Chinese names survive), UTF-8 inside.
#include <io.h>

#include <cstdio>

#include "tools/common/console.h"
#include "tools/publish/publish.h"

int wmain(int argc, wchar_t** argv) {
  publish::Console console;
  console.error = [](const std::string& line) { tools::WriteText(true, line + "\n"); };
  // No escape codes are used. Eight spaces overwrite up to eight leftover characters of a longer
  // earlier line, and the final "\r" lets the next line overwrite this one.
  console.progress = [](const std::string& line) { tools::WriteText(true, "\r" + line + std::string(8, ' ') + "\r"); };
  console.out = [](const std::string& line) { tools::WriteText(false, line + "\n"); };
  console.showProgress = _isatty(_fileno(stderr)) != 0;
  return publish::Run(tools::Arguments(argc, argv), console);
}
