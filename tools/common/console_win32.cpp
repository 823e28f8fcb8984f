/*
 * Routes the tools' text output. When the standard handle is a console, the UTF-8 text is widened
 * and written as UTF-16 through WriteConsoleW. Otherwise the bytes go unchanged through the C
 * stream and are flushed at once.
 */
#include "tools/common/console.h"

#include <cstdio>

#include "platform/wide.h"
#include "platform/windows_header.h"

namespace tools {

void WriteText(bool toError, const std::string& text) {
  HANDLE h = GetStdHandle(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode;
  if (h != INVALID_HANDLE_VALUE && h && GetConsoleMode(h, &mode)) {
    std::wstring w = platform::Widen(text);
    DWORD written;
    WriteConsoleW(h, w.c_str(), static_cast<DWORD>(w.size()), &written, nullptr);
  } else {
    FILE* stream = toError ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
  }
}

std::vector<std::string> Arguments(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  // Index 0 is skipped, so the result holds argc - 1 entries, and none when argc is 1.
  for (int i = 1; i < argc; ++i) args.push_back(platform::Narrow(argv[i]));
  return args;
}

}  // namespace tools
