// update-settings.exe: wide arguments (Chinese names survive), UTF-8 inside; a console gets
// UTF-16, a pipe or file the UTF-8 bytes.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/wide.h"
#include "platform/windows_header.h"
#include "tools/settings/settings_tool.h"

namespace {

void Write(DWORD which, FILE* stream, const std::string& text) {
  HANDLE h = GetStdHandle(which);
  DWORD mode;
  if (h != INVALID_HANDLE_VALUE && h && GetConsoleMode(h, &mode)) {
    std::wstring w = platform::Widen(text);
    DWORD written;
    WriteConsoleW(h, w.c_str(), static_cast<DWORD>(w.size()), &written, nullptr);
  } else {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(platform::Narrow(argv[i]));
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  settings_tool::Io io;
  io.out = [](const std::string& s) { Write(STD_OUTPUT_HANDLE, stdout, s); };
  io.err = [](const std::string& s) { Write(STD_ERROR_HANDLE, stderr, s + "\n"); };
  io.readInput = [] {
    std::string all;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) all.append(buf, n);
    return all;
  };
  return settings_tool::Run(args, io);
}
