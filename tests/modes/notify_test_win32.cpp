// The real Update.exe in -silent mode against nginx, with the stand-in client running and the
// notice answered by pressing its buttons: what the run leaves in "Config.dat", the record,
// the registry and the installed files, and whether the client was closed and started.
#include "platform/windows_header.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/fs.h"
#include "platform/handle.h"
#include "platform/wide.h"
#include "tests/modes/notify_scenarios.h"
#include "tests/support/install_key.h"
#include "tests/support/servers.h"
#include "tests/support/wait.h"
#include "tests/support/windows_process.h"

using namespace notify_test;
using testing_support::ReadFile;

namespace {

int Lines(const std::string& path) {
  std::string text = ReadFile(path);
  if (text == "<missing>") return 0;
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

platform::Handle Launch(const std::string& exe, const std::string& args, DWORD* pid = nullptr) {
  return testing_support::Launch(L"\"" + platform::Widen(exe) + L"\" " + platform::Widen(args), pid);
}

// The notice of process pid: a dialog with the install-now button.
HWND FindNotice(DWORD pid) {
  return testing_support::FindTopLevel(pid, [](HWND w) {
    wchar_t cls[32] = {};
    GetClassNameW(w, cls, 32);
    return std::wstring(cls) == L"#32770" && IsWindowVisible(w) && GetDlgItem(w, IDC_NOTICE_INSTALL_NOW);
  });
}

std::string ItemText(HWND dlg, int id) {
  wchar_t buf[256] = {};
  GetDlgItemTextW(dlg, id, buf, 256);
  return platform::Narrow(buf);
}

std::string RegistryValue(const wchar_t* name) { return testing_support::InstallKeyValue(name); }

// Ends the clients this test and its updater started; closing them politely would only slow
// the suite down, and what closing does is checked through the updater.
void EndAllClients() {
  for (int i = 0; i < 10; ++i) {
    HWND w = FindWindowW(L"QIRACLIENT", nullptr);
    if (!w) return;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    platform::Handle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    if (!process) return;
    TerminateProcess(process.get(), 0);
    WaitForSingleObject(process.get(), 5000);
  }
}

struct NoticeSeen {
  int shown = 0;
  bool filesInstalled = false;
  std::string current, newVersion;
  bool linkVisible = false;
  RECT rect{};
};

// HKLM\SOFTWARE\Wexlo exists and holds neither value; the updater never creates it.
void PrepareRegistry() { ASSERT_TRUE(testing_support::CreateInstallKey()); }

struct Cleanup {
  ~Cleanup() {
    EndAllClients();
    testing_support::DeleteInstallKey();
  }
};

TEST(NotifyRun, Scenarios) {
  SetEnvironmentVariableW(L"UPD_NOTIFY_START_DELAY_MS", L"100");
  for (const Scenario& s : kScenarios) {
    SCOPED_TRACE(s.name);
    testing_support::TempDir app, www;
    Cleanup cleanup;  // before the folders go: the clients run from app
    PrepareRegistry();
    testing_support::NginxServer nginx(www.path());
    ASSERT_TRUE(nginx.ok());
    Prepare(s, app.path(), www.path(), nginx.port());
    for (const char* exe : {"Update.exe", "QIRAClient.exe", "QIRAResource_V9.dll"})
      ASSERT_TRUE(platform::CopyFileOver(testing_support::BuiltPath(exe), app.path() + exe)) << exe;

    platform::Handle client = Launch(app.path() + "QIRAClient.exe", "");
    ASSERT_TRUE(client);
    ASSERT_TRUE(testing_support::WaitUntil([] { return FindWindowW(L"QIRACLIENT", nullptr) != nullptr; }, 20000));

    DWORD pid = 0;
    platform::Handle update = Launch(app.path() + "Update.exe", "-silent", &pid);
    ASSERT_TRUE(update);
    NoticeSeen seen;
    bool ended = testing_support::WaitUntil(
        [&] {
          if (WaitForSingleObject(update.get(), 0) == WAIT_OBJECT_0) return true;
          HWND notice = FindNotice(pid);
          if (notice) {
            ++seen.shown;
            seen.filesInstalled = FilesInstalled(s, app.path());
            seen.current = ItemText(notice, IDC_NOTICE_CURRENT);
            seen.newVersion = ItemText(notice, IDC_NOTICE_NEW);
            seen.linkVisible = IsWindowVisible(GetDlgItem(notice, IDC_NOTICE_LINK)) != FALSE;
            GetWindowRect(notice, &seen.rect);
            // A notice nobody expected still gets an answer, so the run cannot hang.
            int id = s.answer == Answer::None ? IDC_NOTICE_NEXT_TIME : static_cast<int>(s.answer);
            SendMessageW(GetDlgItem(notice, id), BM_CLICK, 0, 0);
            testing_support::WaitUntil([&] { return !IsWindow(notice); }, 5000);
          }
          return false;
        },
        60000);
    if (!ended) TerminateProcess(update.get(), 1);
    ASSERT_TRUE(ended) << "Update.exe did not end";

    // At most once per run, and only where the rules call for it.
    EXPECT_EQ(seen.shown, s.answer != Answer::None ? 1 : 0);
    if (seen.shown) {
      EXPECT_EQ(seen.current, s.oldVersion);
      EXPECT_EQ(seen.newVersion, s.version);
      EXPECT_TRUE(seen.linkVisible);
      EXPECT_EQ(seen.filesInstalled, !s.noticeBeforeDownload);
      // Whatever the taskbar here, the notice stands in the bottom right corner, on the screen.
      const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
      EXPECT_GE(seen.rect.left, cx / 2);
      EXPECT_GE(seen.rect.top, cy / 2);
      EXPECT_LE(seen.rect.right, cx);
      EXPECT_LE(seen.rect.bottom, cy);
    }

    CheckOutcome(s, app.path());
    EXPECT_EQ(FetchedFiles(nginx.RequestedPaths()), s.filesFetched);
    EXPECT_EQ(RegistryValue(L"Version"), s.installed ? s.version : "<none>");
    EXPECT_EQ(RegistryValue(L"InstallPath"), s.installed ? app.path() : "<none>");

    EXPECT_EQ(Lines(app.path() + "client-closes.log"), s.closed ? 1 : 0);
    if (s.started)
      EXPECT_TRUE(testing_support::WaitUntil([&] { return Lines(app.path() + "client-starts.log") == 2; }, 20000));
    else
      EXPECT_FALSE(testing_support::WaitUntil([&] { return Lines(app.path() + "client-starts.log") > 1; }, 500));
  }
}

// A client that will not close (its window hangs on WM_CLOSE, or asks "really quit?" and gets
// no answer) holds the run only for the bounded waits of the close (5 s for the window's
// answer, 10 s for the process): the run installs, says why in its log, starts the new client
// and ends.
TEST(NotifyRun, AClientThatWillNotCloseDoesNotHoldTheRun) {
  SetEnvironmentVariableW(L"UPD_NOTIFY_START_DELAY_MS", L"100");
  const Scenario& s = kScenarios[1];  // "mode 0 other region": the client is closed after the copy
  ASSERT_TRUE(s.closed && s.installed);
  const struct {
    const char* flag;
    const char* reason;
  } cases[] = {
      {"-hang-on-close", "error: the client did not answer the request to close within 5 s"},
      {"-ask-on-close", "error: the client did not answer the request to close within 5 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    testing_support::TempDir app, www;
    Cleanup cleanup;
    PrepareRegistry();
    testing_support::NginxServer nginx(www.path());
    ASSERT_TRUE(nginx.ok());
    Prepare(s, app.path(), www.path(), nginx.port());
    for (const char* exe : {"Update.exe", "QIRAClient.exe", "QIRAResource_V9.dll"})
      ASSERT_TRUE(platform::CopyFileOver(testing_support::BuiltPath(exe), app.path() + exe)) << exe;
    platform::Handle client = Launch(app.path() + "QIRAClient.exe", c.flag);
    ASSERT_TRUE(client);
    ASSERT_TRUE(testing_support::WaitUntil([] { return FindWindowW(L"QIRACLIENT", nullptr) != nullptr; }, 20000));

    platform::Handle update = Launch(app.path() + "Update.exe", "-silent");
    ASSERT_TRUE(update);
    // The bound: both waits of the close, and room for the rest of the run.
    const bool ended = WaitForSingleObject(update.get(), 40000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(update.get(), 1);
    ASSERT_TRUE(ended) << "Update.exe did not end";

    CheckOutcome(s, app.path());
    EXPECT_EQ(Lines(app.path() + "client-closes.log"), 1);
    EXPECT_TRUE(testing_support::WaitUntil([&] { return Lines(app.path() + "client-starts.log") == 2; }, 20000));
    // The new client's window beside the old one's, so that the clean-up finds both.
    EXPECT_TRUE(testing_support::WaitUntil([] {
      HWND first = FindWindowExW(nullptr, nullptr, L"QIRACLIENT", nullptr);
      return first && FindWindowExW(nullptr, first, L"QIRACLIENT", nullptr);
    }, 20000));
    EXPECT_NE(ReadFile(app.path() + "Update.log").find(c.reason), std::string::npos) << ReadFile(app.path() + "Update.log");
    EXPECT_EQ(WaitForSingleObject(client.get(), 0), WAIT_TIMEOUT);  // the old client still runs
  }
}

}  // namespace
