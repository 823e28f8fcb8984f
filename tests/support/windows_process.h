// Starting programs and finding their windows in the Windows tests.
#pragma once
#include <string>

#include "platform/handle.h"

namespace testing_support {

// One argument quoted for CommandLineToArgvW and the runtime's splitting.
std::wstring QuoteArg(const std::string& utf8);

// Starts a command line; the process handle, empty when it could not start.
platform::Handle Launch(const std::wstring& commandLine, DWORD* pid = nullptr);

// Runs a command line to its end with its standard output in out; its exit code, -1 when it
// could not start.
int RunCommand(const std::wstring& commandLine, std::string* out);

// A top-level window of process pid, visible or not, for which test(window) is true.
template <typename Test>
HWND FindTopLevel(DWORD pid, Test test) {
  struct Search {
    DWORD pid;
    Test* test;
    HWND found;
  } search{pid, &test, nullptr};
  EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == s->pid && (*s->test)(w)) {
          s->found = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace testing_support
