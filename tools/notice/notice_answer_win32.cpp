// notice-answer: waits for the updater's new-version notice and, if asked, presses one of its
// buttons, as a user would.
//
//   notice-answer wait [SECONDS]         wait until the notice is shown, print what it says
//   notice-answer press ID [SECONDS]     wait for it, then press button ID:
//                                        18608 "立即升级" (6), 18607 "下次升级 " (7), 18605 close (7)
//   notice-answer offer [SECONDS]        wait until the update dialog offers a new version, print it
//   notice-answer start [SECONDS]        the same, then press its start button "开始更新" (18609)
//
// Exit code 0 when done, 1 when no notice came within SECONDS (default 60), 2 for bad usage.
#include "platform/windows_header.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/wide.h"
#include "ui/resource_ids.h"

namespace {

constexpr int kInstallNow = IDC_NOTICE_INSTALL_NOW, kNextTime = IDC_NOTICE_NEXT_TIME, kClose = IDC_NOTICE_CLOSE;
constexpr int kStartUpdate = IDC_UPDATE_START, kNewVersionLabel = IDC_UPDATE_NEW_VERSION;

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

// The update dialog once its check has found a new version (the start button is showing).
HWND WaitForUpdateOffer(int seconds) {
  for (int waited = 0; waited <= seconds * 1000; waited += 100) {
    HWND w = FindWindowW(nullptr, L"在线更新");
    if (w && IsWindowVisible(w) && IsWindowVisible(GetDlgItem(w, kStartUpdate))) return w;
    Sleep(100);
  }
  return nullptr;
}

int AnswerOffer(int seconds, bool press) {
  HWND dialog = WaitForUpdateOffer(seconds);
  if (!dialog) {
    std::fputs("notice-answer: the update dialog offered no new version\n", stderr);
    return 1;
  }
  std::printf("update dialog: \"%s\"\n", Text(dialog, kNewVersionLabel).c_str());
  if (press) {
    std::printf("pressing \"%s\"\n", Text(dialog, kStartUpdate).c_str());
    SendMessageW(GetDlgItem(dialog, kStartUpdate), BM_CLICK, 0, 0);
  }
  std::fflush(stdout);
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: notice-answer wait [SECONDS] | notice-answer press %d|%d|%d [SECONDS]"
               " | notice-answer offer|start [SECONDS]\n",
               kInstallNow, kNextTime, kClose);
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return Usage();
  const std::wstring verb = argv[1];
  if (verb == L"offer" || verb == L"start") return AnswerOffer(argc > 2 ? _wtoi(argv[2]) : 60, verb == L"start");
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
              r.right - r.left, r.bottom - r.top, Text(notice, IDC_NOTICE_CURRENT).c_str(),
              Text(notice, IDC_NOTICE_NEW).c_str());
  if (id) {
    std::printf("pressing \"%s\"\n", id == kClose ? "close" : Text(notice, id).c_str());
    SendMessageW(GetDlgItem(notice, id), BM_CLICK, 0, 0);
  }
  std::fflush(stdout);
  return 0;
}
