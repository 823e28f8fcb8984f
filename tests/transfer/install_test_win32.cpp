// Installation over files in use, and the client's close and restart, with real Win32 parts.
#include "platform/windows_header.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/fs.h"
#include "platform/handle.h"
#include "platform/wide.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "transfer/install.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Opens the file for reading with the given share mode, which decides what other opens may do
// while the handle is held; without FILE_SHARE_DELETE the file can be neither renamed nor deleted,
// and write sharing is never granted.
platform::FileHandle Hold(const std::string& path, DWORD share) {
  return platform::FileHandle(CreateFileW(platform::Widen(path).c_str(), GENERIC_READ, share, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::string ReadHeld(const platform::FileHandle& h) {
  // Rewinds the handle first, so each call reads from the start of the file.
  SetFilePointer(h.get(), 0, nullptr, FILE_BEGIN);
  char buf[64];
  DWORD n = 0;
  // Reads at most 64 bytes, which is enough for the short test contents; a failed read leaves n at
  // 0 and gives an empty string.
  ReadFile(h.get(), buf, sizeof buf, &n, nullptr);
  return std::string(buf, n);
}

// Counts files recursively, so a leftover ".bak" or temporary copy anywhere below folder shows up.
int CountFiles(const std::string& folder) {
  std::vector<std::string> all;
  platform::FindFiles(folder, "*", true, all);
  return static_cast<int>(all.size());
}

}  // namespace

TEST(ReplaceFilesInUse, AFileThatMayBeRenamedIsSetAsideAndReplaced) {
  TempDir staging, target;
  WriteFile(staging.path() + "run.exe", "new");
  WriteFile(target.path() + "run.exe", "old");
  // FILE_SHARE_DELETE allows the held file to be renamed aside to "run.exe.bak" while the open
  // handle keeps reading the old content.
  platform::FileHandle holder = Hold(target.path() + "run.exe", FILE_SHARE_READ | FILE_SHARE_DELETE);
  ASSERT_TRUE(holder);

  ReplaceFiles({{"run.exe", "", "", ""}}, staging.path(), target.path());

  EXPECT_EQ(ReadFile(target.path() + "run.exe"), "new");
  EXPECT_EQ(ReadHeld(holder), "old");
  // The old content stands beside it until the next run's clean-up.
  EXPECT_EQ(ReadFile(target.path() + "run.exe.bak"), "old");
  // The handle is released first so that RemoveBackupFiles can delete "run.exe.bak"; the count of
  // 1 is run.exe alone.
  holder.reset();
  RemoveBackupFiles(target.path());
  EXPECT_EQ(CountFiles(target.path()), 1);
}

TEST(ReplaceFilesInUse, AFileThatCannotEvenBeRenamedKeepsItsOldContent) {
  TempDir staging, target;
  WriteFile(staging.path() + "a.dll", "new a");
  WriteFile(staging.path() + "b.dll", "new b");
  WriteFile(target.path() + "a.dll", "old a");
  // Sharing reads only blocks both renaming and overwriting, so a.dll cannot be set aside.
  platform::FileHandle holder = Hold(target.path() + "a.dll", FILE_SHARE_READ);
  ASSERT_TRUE(holder);

  ReplaceFiles({{"a.dll", "", "", ""}, {"b.dll", "", "", ""}}, staging.path(), target.path());
  holder.reset();

  EXPECT_EQ(ReadFile(target.path() + "a.dll"), "old a");
  EXPECT_EQ(ReadFile(target.path() + "b.dll"), "new b");
  EXPECT_EQ(CountFiles(target.path()), 2);  // no ".bak", no temporary file
}

TEST(Client, StartsWhenPresentAndClosesOnRequest) {
  TempDir app;
  StartClient(app.path(), 0);  // no executable: nothing happens
  EXPECT_EQ(FindWindowW(L"QIRACLIENT", nullptr), nullptr);

  // The client copied here writes "client-starts.log" and "client-closes.log" into its folder,
  // which the checks below read; ReadFile returns "<missing>" for a file that is absent.
  std::string built = testing_support::HostPath(UPD_BINARY_DIR "/bin/QIRAClient.exe");
  ASSERT_TRUE(platform::CopyFileOver(built, app.path() + "QIRAClient.exe")) << built;
  StartClient(app.path(), 0);
  ASSERT_TRUE(testing_support::WaitUntil([] { return FindWindowW(L"QIRACLIENT", nullptr) != nullptr; }, 10000));
  EXPECT_NE(ReadFile(app.path() + "client-starts.log"), "<missing>");

  EXPECT_TRUE(CloseClient().ok());
  EXPECT_TRUE(testing_support::WaitUntil([] { return FindWindowW(L"QIRACLIENT", nullptr) == nullptr; }, 10000));
  EXPECT_NE(ReadFile(app.path() + "client-closes.log"), "<missing>");
  EXPECT_TRUE(CloseClient().ok());  // no client running: nothing happens
}

TEST(ReplaceFilesInUse, AFileHeldForAMomentIsReplacedWithoutBeingSetAside) {
  // A virus scanner that opens the freshly installed file and lets go a little later.
  TempDir staging, target;
  WriteFile(staging.path() + "a.dll", "new");
  WriteFile(target.path() + "a.dll", "old");
  platform::FileHandle holder = Hold(target.path() + "a.dll", FILE_SHARE_READ);
  ASSERT_TRUE(holder);
  // The holder lets go after 300 ms while InstallFile is already running, so the install has to
  // outlast the hold to reach Replaced instead of setting the file aside.
  std::thread letGo([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    holder.reset();
  });
  auto how = InstallFile(staging.path() + "a.dll", target.path() + "a.dll");
  // The join comes before any ASSERT, because leaving the scope with a joinable std::thread calls
  // std::terminate.
  letGo.join();
  ASSERT_TRUE(how.ok()) << how.error().reason;
  EXPECT_EQ(how.value(), InstallHow::Replaced);
  EXPECT_EQ(ReadFile(target.path() + "a.dll"), "new");
  // A single file means no ".bak" and no temporary copy was left behind.
  EXPECT_EQ(CountFiles(target.path()), 1);
}
