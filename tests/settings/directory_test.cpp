#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "settings/directory.h"
#include "settings/layout.h"
#include "tests/support/temp_dir.h"

#ifdef _WIN32
#include "platform/handle.h"
#include "platform/wide.h"
#include "platform/windows_header.h"
#else
#include <unistd.h>
#endif

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Paths as the program forms them: "\" between folder names, on every OS.
std::string Below(const TempDir& dir, const std::string& rel) { return dir.path() + rel; }

// Found paths relative to the folder, with "\" between folder names, sorted.
std::vector<std::string> Relative(const std::string& folder, const std::list<std::string>& found) {
  std::vector<std::string> out;
  for (std::string f : found) {
    EXPECT_EQ(f.compare(0, folder.size(), folder), 0) << f;
    f = f.substr(folder.size());
    std::replace(f.begin(), f.end(), '/', '\\');
    out.push_back(f);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(DirectoryEx, GetFilePath) {
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {
      {"C:\\App\\skin\\Skin.dat", "C:\\App\\skin"},
      {"C:\\App\\UPDATE\\Tool\\sub\\a.dll", "C:\\App\\UPDATE\\Tool\\sub"},
      {"C:\\App\\UPDATE\\\\a.dll", "C:\\App\\UPDATE\\"},  // doubled separator: still a usable folder
      {"/tmp/app/a.dll", "/tmp/app"},
      {"a.dll", ""},
  };
  for (const auto& c : cases) {
    std::string folder = "<unset>";
    CDirectoryEx::GetFilePath(c.path, folder);
    EXPECT_EQ(folder, c.folder) << c.path;
  }
}

TEST(DirectoryEx, GetApplicationPathEndsInSeparator) {
  std::string app;
  CDirectoryEx::GetApplicationPath(app);
  ASSERT_FALSE(app.empty());
#ifdef _WIN32
  EXPECT_EQ(app.back(), '\\');
#else
  EXPECT_EQ(app.back(), '/');
#endif
  EXPECT_TRUE(platform::IsDirectory(app));
}

TEST(DirectoryEx, CreateAndDeleteWholeTrees) {
  TempDir dir;
  // Every missing level at once; with or without the final separator; existing is fine.
  for (const char* rel : {"UPDATE\\Tool\\sub\\", "UPDATE\\Tool\\other", "UPDATE\\Tool\\sub"}) {
    CDirectoryEx::CreateMultipleDirectory(Below(dir, rel));
    EXPECT_TRUE(platform::IsDirectory(Below(dir, rel))) << rel;
  }
  WriteFile(Below(dir, "UPDATE\\Tool\\sub\\a.dll"), "a");
  WriteFile(Below(dir, "UPDATE\\Tool\\b.dat"), "b");
  WriteFile(Below(dir, "keep.txt"), "k");

  CDirectoryEx::DeleteDirectory(Below(dir, "UPDATE\\"));
  EXPECT_FALSE(platform::PathExists(Below(dir, "UPDATE")));
  EXPECT_EQ(ReadFile(Below(dir, "keep.txt")), "k");
  // A folder that is not there: nothing happens.
  CDirectoryEx::DeleteDirectory(Below(dir, "UPDATE\\"));
  EXPECT_EQ(ReadFile(Below(dir, "keep.txt")), "k");
}

TEST(DirectoryEx, SearchFileReachesEverySubfolder) {
  TempDir dir;
  for (const char* rel : {"a.bak", "b.BAK", "c.bak.txt", "d.dll", "x.bakk", "sub\\e.bak", "sub\\deep\\f.bak",
                          "sub\\deep\\g.dll", "other.bak\\h.txt", "\xE6\x9B\xB4\xE6\x96\xB0.bak"})
    WriteFile(Below(dir, rel), "x");
  std::list<std::string> found;
  CDirectoryEx::SearchFile(dir.path(), true, "*.bak", found);
  EXPECT_EQ(Relative(dir.path(), found),
            (std::vector<std::string>{"a.bak", "b.BAK", "sub\\deep\\f.bak", "sub\\e.bak", "\xE6\x9B\xB4\xE6\x96\xB0.bak"}));
  // Every path found is one the caller can delete as it is.
  for (const auto& f : found) EXPECT_TRUE(platform::RemoveFile(f)) << f;

  // Without the recursive flag only the folder itself; the list is appended to.
  std::list<std::string> more = {"given"};
  CDirectoryEx::SearchFile(Below(dir, "sub"), false, "?.dll", more);
  EXPECT_EQ(more.size(), 1u);
  CDirectoryEx::SearchFile(Below(dir, "sub\\deep\\"), false, "?.dll", more);
  ASSERT_EQ(more.size(), 2u);
  EXPECT_EQ(more.front(), "given");

  std::list<std::string> none;
  CDirectoryEx::SearchFile(Below(dir, "missing"), true, "*.bak", none);
  EXPECT_TRUE(none.empty());
}

#ifndef _WIN32
TEST(DirectoryEx, BackslashIsTheSeparatorOnPosix) {
  TempDir dir;
  CDirectoryEx::CreateMultipleDirectory(dir.path() + "a\\b\\c");
  EXPECT_TRUE(platform::IsDirectory(dir.path() + "a/b/c"));
  WriteFile(dir.path() + "a\\b\\c\\x.bak", "x");
  EXPECT_EQ(ReadFile(dir.path() + "a/b/c/x.bak"), "x");
  std::list<std::string> found;
  CDirectoryEx::SearchFile(dir.path() + "a\\", true, "*.bak", found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(ReadFile(found.front()), "x");
  CDirectoryEx::DeleteDirectory(dir.path() + "a\\b\\");
  EXPECT_FALSE(platform::PathExists(dir.path() + "a/b"));
  EXPECT_TRUE(platform::IsDirectory(dir.path() + "a"));
}
#endif

// A folder link inside a tree, pointing at a folder outside it. Under Wine a Unix symbolic link
// appears as a folder link (a reparse point); it is made with the host's ln. False when no link
// can be made here.
bool MakeFolderLink(const std::string& linuxTarget, const std::string& linuxLink) {
#ifdef _WIN32
  std::wstring cmd = L"Z:\\bin\\ln -s \"" + platform::Widen(linuxTarget) + L"\" \"" + platform::Widen(linuxLink) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  platform::Handle process(pi.hProcess), thread(pi.hThread);
  // The host program runs beside Wine's process object: wait for its result instead.
  std::string link = testing_support::HostPath(linuxLink);
  for (int i = 0; i < 250 && !platform::PathExists(link); ++i) Sleep(20);
  DWORD attr = GetFileAttributesW(platform::Widen(link).c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT);
#else
  return ::symlink(linuxTarget.c_str(), linuxLink.c_str()) == 0;
#endif
}

// The path as the host sees it (for the host's ln); Wine's kernel32 tells. Empty when unknown.
std::string LinuxPath(const std::string& path) {
#ifdef _WIN32
  using ToUnix = char* (*)(const wchar_t*);
  auto toUnix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!toUnix) return {};
  char* unixPath = toUnix(platform::Widen(path).c_str());
  if (!unixPath) return {};
  std::string out = unixPath;
  HeapFree(GetProcessHeap(), 0, unixPath);
  return out;
#else
  return path;
#endif
}

TEST(DirectoryEx, LinksAreNotFollowed) {
  TempDir outside, dir;
  WriteFile(outside.path() + "precious.bak", "keep");
  CDirectoryEx::CreateMultipleDirectory(dir.path() + "UPDATE");
  std::string target = LinuxPath(outside.path() + "precious.bak"), folder = LinuxPath(dir.path() + "UPDATE");
  if (target.empty() || folder.empty()) GTEST_SKIP() << "not on a host file system";
  target = target.substr(0, target.rfind('/'));
  if (!MakeFolderLink(target, folder + "/link"))
    GTEST_SKIP() << "no folder link can be made here";
  std::list<std::string> found;
  CDirectoryEx::SearchFile(dir.path(), true, "*.bak", found);
  EXPECT_TRUE(found.empty());
  CDirectoryEx::DeleteDirectory(dir.path() + "UPDATE\\");
  EXPECT_EQ(ReadFile(outside.path() + "precious.bak"), "keep");
}

TEST(Layout, RunFolders) {
  using settings::Driver;
  struct Case {
    Driver driver;
    int32_t type;
    const char* name;
    const char* staging;
    const char* target;
  } cases[] = {
      {Driver::Dialog, 1, "", "C:\\App\\UPDATE\\", "C:\\App\\"},
      {Driver::Dialog, 1, "Tool", "C:\\App\\UPDATE\\", "C:\\App\\"},  // the name counts only for other types
      {Driver::Notify, 1, "Tool", "C:\\App\\UPDATE\\Program\\", "C:\\App\\"},
      {Driver::Dialog, 5, "Tool", "C:\\App\\UPDATE\\Tool\\", "C:\\App\\Tool\\"},
      {Driver::Background, 3, "Tool", "C:\\App\\UPDATE\\Tool\\", "C:\\App\\Tool\\"},
      {Driver::Background, 1, "Tool", "C:\\App\\UPDATE\\Tool\\", "C:\\App\\Tool\\"},
      {Driver::Background, 3, "Tool\\", "C:\\App\\UPDATE\\Tool\\\\", "C:\\App\\Tool\\\\"},
      {Driver::Background, 0, "", "C:\\App\\UPDATE\\\\", "C:\\App\\\\"},
      {Driver::Dialog, -2, "", "C:\\App\\UPDATE\\\\", "C:\\App\\\\"},
  };
  for (const auto& c : cases) {
    settings::RunFolders f = settings::FormRunFolders(c.driver, "C:\\App\\", c.type, c.name);
    EXPECT_EQ(f.staging, c.staging) << static_cast<int>(c.driver) << " " << c.type << " " << c.name;
    EXPECT_EQ(f.target, c.target) << static_cast<int>(c.driver) << " " << c.type << " " << c.name;
  }
}

}  // namespace
