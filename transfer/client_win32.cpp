// Closing and starting the client on Windows.
#include "platform/windows_header.h"

#include <shellapi.h>
#include <shlwapi.h>

#include "platform/handle.h"
#include "platform/wide.h"
#include "settings/layout.h"
#include "transfer/install.h"

namespace {

// A client that hangs, or that asks "really quit?" and waits for an answer nobody gives,
// may hold the update this long in all: its window's answer, then its process's end.
constexpr UINT kCloseAnswerMs = 5000;
constexpr DWORD kClientEndMs = 10000;

}  // namespace

platform::Status CloseClient() {
  using platform::ErrorCode;
  using platform::MakeError;
  HWND client = FindWindowW(platform::Widen(settings::kClientWindowClass).c_str(), nullptr);
  if (!client) return {};
  DWORD pid = 0;
  GetWindowThreadProcessId(client, &pid);
  platform::Handle process(pid ? OpenProcess(SYNCHRONIZE, FALSE, pid) : nullptr);
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(client, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, kCloseAnswerMs, &answer))
    return MakeError(ErrorCode::Internal, "the client did not answer the request to close within 5 s");
  // A file the client still holds while it ends is replaced through the rename-aside rule of
  // the installation; the new client starts only once the old one has gone, or the wait ran out.
  if (process && WaitForSingleObject(process.get(), kClientEndMs) == WAIT_TIMEOUT)
    return MakeError(ErrorCode::Internal, "the client's process did not end within 10 s of closing its window");
  return {};
}

void StartClient(const std::string& appFolder, unsigned delayMs) {
  std::wstring path = platform::Widen(appFolder + settings::kClientExe);
  if (!PathFileExistsW(path.c_str())) return;
  if (delayMs) Sleep(delayMs);
  ShellExecuteW(nullptr, L"open", path.c_str(), L"", L"", SW_SHOW);
}
