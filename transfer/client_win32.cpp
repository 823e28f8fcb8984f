// Closing and starting the client on Windows.
#include "platform/windows_header.h"

#include <shellapi.h>
#include <shlwapi.h>

#include "platform/wide.h"
#include "settings/layout.h"
#include "transfer/install.h"

void CloseClient() {
  HWND client = FindWindowW(platform::Widen(settings::kClientWindowClass).c_str(), nullptr);
  // Returns once the client's window has handled the message; its process may still be ending,
  // which the rename-aside rule of the installation copes with.
  if (client) SendMessageW(client, WM_CLOSE, 0, 0);
}

void StartClient(const std::string& appFolder, unsigned delayMs) {
  std::wstring path = platform::Widen(appFolder + settings::kClientExe);
  if (!PathFileExistsW(path.c_str())) return;
  if (delayMs) Sleep(delayMs);
  ShellExecuteW(nullptr, L"open", path.c_str(), L"", L"", SW_SHOW);
}
