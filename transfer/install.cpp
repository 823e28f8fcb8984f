#include "transfer/install.h"

#include <chrono>
#include <cstdlib>
#include <list>
#include <thread>
#include <vector>

#include "description/compare.h"
#include "platform/fs.h"
#include "settings/config_file.h"
#include "settings/directory.h"
#include "settings/layout.h"

namespace {

constexpr const char* kBackupSuffix = ".bak";

bool SameDigest(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Copies source to a fresh temporary file beside destination and flushes it to the disk.
// Empty when the copy could not be completed (a full disk, an unreadable source); nothing is
// left behind then.
std::string CopyBeside(const std::string& source, const std::string& destination) {
  std::string tmp = platform::TempPathBeside(destination);
  bool ok = platform::CopyFileOver(source, tmp);
  if (ok) {
    platform::FilePtr f = platform::OpenFile(tmp, "r+b");
    ok = f && platform::SyncFile(f.get());
  }
  if (!ok) {
    platform::RemoveFile(tmp);
    return {};
  }
  return tmp;
}

// True for a name that platform::TempPathBeside made: NAME.~DIGITS_DIGITS.tmp.
bool IsLeftoverTempName(const std::string& path) {
  static const std::string kEnd = ".tmp";
  size_t mark = path.rfind(".~");
  if (mark == std::string::npos || path.size() < mark + 2 + kEnd.size() ||
      path.compare(path.size() - kEnd.size(), kEnd.size(), kEnd) != 0)
    return false;
  std::string middle = path.substr(mark + 2, path.size() - kEnd.size() - mark - 2);
  size_t bar = middle.find('_');
  if (bar == std::string::npos || bar == 0 || bar + 1 == middle.size()) return false;
  for (size_t i = 0; i < middle.size(); ++i)
    if (i != bar && (middle[i] < '0' || middle[i] > '9')) return false;
  return true;
}

}  // namespace

unsigned InstallPauseMs() {
  const char* text = std::getenv("UPD_INSTALL_PAUSE_MS");
  if (!text || !*text) return 0;
  long ms = std::strtol(text, nullptr, 10);
  if (ms <= 0) return 0;
  return static_cast<unsigned>(ms > 60000 ? 60000 : ms);
}

void RemoveBackupFiles(const std::string& appFolder) {
  std::list<std::string> found;
  CDirectoryEx::SearchFile(appFolder, true, "*", found);
  for (const auto& path : found) {
    // Besides the files set aside, copies that a killed run left beside their destination.
    if (platform::WildcardMatch("*.bak", path) || IsLeftoverTempName(path)) platform::RemoveFile(path);
  }
}

bool VerifyStagedFiles(const InstallList& installList, const std::string& stagingFolder) {
  std::vector<std::string> paths;
  for (const auto& entry : installList) paths.push_back(stagingFolder + entry.Name);
  std::vector<std::string> digests = ComputeDigests(paths);
  for (size_t i = 0; i < installList.size(); ++i) {
    // An entry without a digest cannot be checked, so it is not installed either. Letter case
    // carries no meaning in a hexadecimal digest.
    if (digests[i].empty() || !SameDigest(digests[i], installList[i].Md5)) return false;
  }
  return true;
}

bool InstallFile(const std::string& source, const std::string& destination) {
  std::string tmp = CopyBeside(source, destination);
  if (tmp.empty()) return false;

  if (unsigned pause = InstallPauseMs()) std::this_thread::sleep_for(std::chrono::milliseconds(pause));

  if (platform::RenameReplace(tmp, destination)) return true;

  // The destination is in use and cannot be replaced: if it can at least be renamed, set it
  // aside (the next run's clean-up deletes it) and let the new file take its name.
  std::string backup = destination + kBackupSuffix;
  platform::RemoveFile(backup);
  bool movedAside = platform::RenameNoReplace(destination, backup);
  if (platform::RenameReplace(tmp, destination)) return true;

  // Still no way in: the old file goes back under its own name so that nothing is lost.
  if (movedAside) platform::RenameNoReplace(backup, destination);
  platform::RemoveFile(tmp);
  return false;
}

void ReplaceFiles(const InstallList& installList, const std::string& stagingFolder,
                  const std::string& targetFolder) {
  for (const auto& entry : installList) {
    std::string source = stagingFolder + entry.Name;
    std::string destination = targetFolder + entry.Name;
    std::string folder;
    CDirectoryEx::GetFilePath(destination, folder);
    if (!platform::IsDirectory(folder)) CDirectoryEx::CreateMultipleDirectory(folder);
    // A file that cannot be put in place keeps its old content; the run goes on with the next.
    InstallFile(source, destination);
  }
}

void RemoveStagingFolder(const std::string& stagingFolder) { CDirectoryEx::DeleteDirectory(stagingFolder); }

void WriteInstalledVersion(const std::string& appFolder, const std::string& newVersion) {
  CCryptConfigFile config(appFolder + settings::kConfigFile, settings::SettingsKeyText());
  config.WriteString("Update", "Version", newVersion);
}
