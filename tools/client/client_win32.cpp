// A stand-in for the client: a window of class "QIRACLIENT" that ends on WM_CLOSE. Each start
// appends a line to "client-starts.log" beside the executable, so tests and the demo can see
// that the updater started it; each close appends one to "client-closes.log". The version is
// fixed at build time and shown in the title and in each line.
// For tests of a client that will not close: "-hang-on-close" makes its WM_CLOSE handler never
// return; "-ask-on-close" makes it ask "really quit?" in a modal box first.
#include "platform/windows_header.h"

#include <string>

#ifndef UPD_CLIENT_VERSION
#define UPD_CLIENT_VERSION "1.0.0.1"
#endif
#define UPD_WIDEN2(x) L##x
#define UPD_WIDEN(x) UPD_WIDEN2(x)
#define UPD_CLIENT_VERSION_W UPD_WIDEN(UPD_CLIENT_VERSION)

namespace {

std::wstring Beside(const wchar_t* name) {
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  buf.resize(n);
  return buf.substr(0, buf.find_last_of(L"\\/") + 1) + name;
}

void AppendLine(const wchar_t* logName, const std::string& line) {
  HANDLE h = CreateFileW(Beside(logName).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(h);
}

std::string Stamp() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char buf[64];
  wsprintfA(buf, "%04u-%02u-%02u %02u:%02u:%02u version %s pid %lu\r\n", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
            t.wSecond, UPD_CLIENT_VERSION, GetCurrentProcessId());
  return buf;
}

enum class OnClose { Close, Hang, Ask };
OnClose g_onClose = OnClose::Close;

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CLOSE:
      AppendLine(L"client-closes.log", Stamp());
      if (g_onClose == OnClose::Hang) Sleep(INFINITE);
      if (g_onClose == OnClose::Ask && MessageBoxW(hwnd, L"Really quit?", L"QIRA Client", MB_YESNO) != IDYES) return 0;
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR args, int show) {
  const std::wstring options = args ? args : L"";
  if (options.find(L"-hang-on-close") != std::wstring::npos) g_onClose = OnClose::Hang;
  if (options.find(L"-ask-on-close") != std::wstring::npos) g_onClose = OnClose::Ask;
  AppendLine(L"client-starts.log", Stamp());
  WNDCLASSW wc{};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"QIRACLIENT";
  if (!RegisterClassW(&wc)) return 1;
  HWND hwnd = CreateWindowExW(0, L"QIRACLIENT", L"QIRA Client " UPD_CLIENT_VERSION_W, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                              320, 200, nullptr, nullptr, instance, nullptr);
  if (!hwnd) return 1;
  ShowWindow(hwnd, show);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return 0;
}
