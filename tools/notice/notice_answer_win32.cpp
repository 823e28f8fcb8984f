// notice-answer: waits for the updater's new-version notice and, if asked, presses one of its
// buttons, as a user would.
//
//   notice-answer wait [SECONDS]         wait until the notice is shown, print what it says
//   notice-answer press ID [SECONDS]     wait for it, then press button ID:
//                                        18608 "立即升级" (6), 18607 "下次升级 " (7), 18605 close (7)
//
// Exit code 0 when done, 1 when no notice came within SECONDS (default 60), 2 for bad usage.
#include "platform/windows_header.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/wide.h"

namespace {

constexpr int kInstallNow = 18608, kNextTime = 18607, kClose = 18605;

HWND FindNotice() {
  HWND w = FindWindowW(L"#32770", L"升级通知");
  return w && IsWindowVisible(w) && GetDlgItem(w, kInstallNow) ? w : nullptr;
}

HWND WaitForNotice(int seconds) {
  for (int waited = 0; waited <= seconds * 1000; waited += 100) {
    if (HWND w = FindNotice()) return w;
    Sleep(100);
  }
  return nullptr;
}

std::string Text(HWND dlg, int id) {
  wchar_t buf[256] = {};
  GetDlgItemTextW(dlg, id, buf, 256);
  return platform::Narrow(buf);
}

int Usage() {
  std::fputs("usage: notice-answer wait [SECONDS] | notice-answer press 18608|18607|18605 [SECONDS]\n", stderr);
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return Usage();
  const std::wstring verb = argv[1];
  int id = 0, next = 2;
  if (verb == L"press") {
    if (argc < 3) return Usage();
    id = _wtoi(argv[2]);
    if (id != kInstallNow && id != kNextTime && id != kClose) return Usage();
    next = 3;
  } else if (verb != L"wait") {
    return Usage();
  }
  const int seconds = argc > next ? _wtoi(argv[next]) : 60;

  HWND notice = WaitForNotice(seconds);
  if (!notice) {
    std::fputs("notice-answer: no notice was shown\n", stderr);
    return 1;
  }
  RECT r{};
  GetWindowRect(notice, &r);
  std::printf("notice shown at %ld,%ld size %ldx%ld: installed \"%s\", new \"%s\"\n", r.left, r.top,
              r.right - r.left, r.bottom - r.top, Text(notice, 18611).c_str(), Text(notice, 18619).c_str());
  if (id) {
    std::printf("pressing \"%s\"\n", id == kClose ? "close" : Text(notice, id).c_str());
    SendMessageW(GetDlgItem(notice, id), BM_CLICK, 0, 0);
  }
  std::fflush(stdout);
  return 0;
}
