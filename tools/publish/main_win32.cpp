// update-publish.exe: wide arguments (Chinese names survive), UTF-8 inside, wide console output.
#include <cstdio>
#include <io.h>

#include "platform/wide.h"
#include "platform/windows_header.h"
#include "tools/publish/publish.h"

namespace {

// A console gets UTF-16; a pipe or file gets the UTF-8 bytes.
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
  publish::Console console;
  console.error = [](const std::string& line) { Write(STD_ERROR_HANDLE, stderr, line + "\n"); };
  console.progress = [](const std::string& line) { Write(STD_ERROR_HANDLE, stderr, "\r" + line + std::string(8, ' ') + "\r"); };
  console.out = [](const std::string& line) { Write(STD_OUTPUT_HANDLE, stdout, line + "\n"); };
  console.showProgress = _isatty(_fileno(stderr)) != 0;
  return publish::Run(args, console);
}
