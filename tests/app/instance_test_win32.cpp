// Update.exe under Wine: a second updater ends at once and changes nothing while the first holds
// the single-instance mutex; each silent mode starts and ends on its own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/instance.h"
#include "platform/fs.h"
#include "platform/handle.h"
#include "platform/wide.h"
#include "platform/windows_header.h"
#include "settings/config_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/windows_process.h"

using testing_support::QuoteArg;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {


// Every file and folder below folder with its bytes (folders as "<dir>").
void Snapshot(const std::string& folder, const std::string& rel, std::map<std::string, std::string>& out) {
  WIN32_FIND_DATAW fd;
  platform::FindHandle find(FindFirstFileW(platform::Widen(folder + rel + "*").c_str(), &fd));
  if (!find) return;
  do {
    std::string name = platform::Narrow(fd.cFileName);
    if (name == "." || name == "..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out[rel + name + "\\"] = "<dir>";
      Snapshot(folder, rel + name + "\\", out);
    } else {
      out[rel + name] = testing_support::ReadFile(folder + rel + name);
    }
  } while (FindNextFileW(find.get(), &fd));
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> out;
  Snapshot(folder, "", out);
  return out;
}

// An application folder with a copy of the built Update.exe and settings that give a run
// something to do: set-aside files to remove and a dispatch service on a closed loopback port.
struct AppFolder {
  TempDir dir;
  std::string exe;

  AppFolder() {
    exe = dir.path() + "Update.exe";
    EXPECT_TRUE(platform::CopyFileOver(testing_support::HostPath(UPD_BINARY_DIR "/bin/Update.exe"), exe));
    CCryptConfigFile config(dir.path() + "Config.dat", "");
    config.WriteString("Update", "Version", "1.0.0.0");
    config.WriteString("Update", "Region", "35");
    config.WriteString("Update", "DispatchUrl", "http://127.0.0.1:9/dispatch");
    config.WriteString("Update", "ServerIP", "127.0.0.1");
    config.WriteInteger("Update", "ServerPort", 9);
    CCryptConfigFile user(dir.path() + "UserConfig.dat", "");
    user.WriteInteger("Server", "UseProxy", 0);
    WriteFile(dir.path() + "QIRAClient.exe.bak", "old client");
    WriteFile(dir.path() + "Tool\\plugin.dll.bak", "old plugin");
    WriteFile(dir.path() + "Tool\\plugin.dll", "plugin");
  }
};

// Runs the program with args; true when it ended within the bound (a hang guard, not a timing).
bool RunAndWait(const std::string& exe, const std::vector<std::string>& args, DWORD boundMs) {
  std::wstring cmd = QuoteArg(exe);
  for (const auto& a : args) cmd += L" " + QuoteArg(a);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The check-and-notify run waits a while before it starts; not here.
  SetEnvironmentVariableW(L"UPD_NOTIFY_START_DELAY_MS", L"0");
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    ADD_FAILURE() << "cannot start " << exe;
    return false;
  }
  platform::Handle process(pi.hProcess), thread(pi.hThread);
  if (WaitForSingleObject(process.get(), boundMs) == WAIT_OBJECT_0) return true;
  TerminateProcess(process.get(), 99);
  WaitForSingleObject(process.get(), 5000);
  return false;
}

const std::vector<std::vector<std::string>> kCommandLines = {
    {}, {"-silent"}, {"-silent", "-t:3", "-d:Tool"}, {"-s", "-t:1"}};

TEST(SingleInstance, SecondUpdaterEndsWithoutTouchingAnything) {
  AppFolder app;
  const auto before = Snapshot(app.dir.path());
  // This test holds the mutex as a first updater would.
  app::InstanceGuard first;
  ASSERT_TRUE(first.Acquire(app::kInstanceMutexName));
  for (const auto& args : kCommandLines) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_TRUE(RunAndWait(app.exe, args, 30000)) << "did not end: " << shown;
    EXPECT_EQ(Snapshot(app.dir.path()), before) << shown;
  }
}

TEST(SingleInstance, EachSilentModeStartsAndEnds) {
  // Without a reachable dispatch service each run finds nothing to fetch and ends by itself;
  // the settings stay readable.
  for (const auto& args : {std::vector<std::string>{"-silent"}, std::vector<std::string>{"-silent", "-t:3", "-d:Tool"}}) {
    AppFolder app;
    const auto before = Snapshot(app.dir.path());
    EXPECT_TRUE(RunAndWait(app.exe, args, 120000)) << args.size();
    // Without the guard held the same folder is worked on (old set-aside files removed at
    // the start of the check-and-notify run), so the unchanged folder above is the guard's doing.
    if (args.size() == 1) EXPECT_NE(Snapshot(app.dir.path()), before);
    CCryptConfigFile config(app.dir.path() + "Config.dat", "");
    EXPECT_FALSE(config.IsDamaged());
    std::string version;
    config.ReadString("Update", "Version", "", version);
    EXPECT_EQ(version, "1.0.0.0");
    EXPECT_EQ(testing_support::ReadFile(app.dir.path() + "Tool\\plugin.dll"), "plugin");
  }
}

}  // namespace
