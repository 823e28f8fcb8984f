#include "transfer/install.h"

#include <chrono>
#include <cstdlib>
#include <list>
#include <thread>
#include <vector>

#include "description/compare.h"
#include "platform/fs.h"
#include "platform/sha256.h"
#include "platform/strings.h"
#include "settings/config_file.h"
#include "settings/directory.h"
#include "settings/layout.h"

namespace {

constexpr const char* kBackupSuffix = ".bak";

// Copies source to a fresh temporary file beside destination and flushes it to the disk. The
// bytes are hashed as they are written, so a staged file that changed after it was checked
// never takes the destination's place, at no cost of a second read. Nothing is left behind
// when the copy cannot be completed (a full disk, an unreadable source) or its digest differs.
platform::ErrorOr<std::string> CopyBeside(const std::string& source, const std::string& destination,
                                          const ExpectedDigests& expected) {
  using platform::ErrorCode;
  using platform::MakeError;
  std::string tmp = platform::TempPathBeside(destination);
  platform::FilePtr in = platform::OpenFile(source, "rb");
  if (!in) return MakeError(ErrorCode::FileSystem, "cannot read the staged file: " + platform::LastErrorText());
  platform::FilePtr out = platform::OpenFile(tmp, "wb");
  if (!out) return MakeError(ErrorCode::FileSystem, "cannot copy beside its place: " + platform::LastErrorText());
  platform::Hasher md5 = platform::Hasher::Md5(), sha256 = platform::Hasher::Sha256();
  std::vector<char> buffer(1 << 20);
  std::string why;
  for (;;) {
    size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
    if (got > 0) {
      if (!expected.md5.empty()) md5.Update(buffer.data(), got);
      if (!expected.sha256.empty()) sha256.Update(buffer.data(), got);
      if (std::fwrite(buffer.data(), 1, got, out.get()) != got) {
        why = "cannot copy beside its place: " + platform::LastErrorText();
        break;
      }
    }
    if (got < buffer.size()) {
      if (std::ferror(in.get())) why = "cannot read the staged file: " + platform::LastErrorText();
      break;
    }
  }
  if (why.empty() && (std::fflush(out.get()) != 0 || !platform::SyncFile(out.get())))
    why = "cannot copy beside its place: " + platform::LastErrorText();
  const bool closed = std::fclose(out.release()) == 0;
  if (why.empty() && !closed) why = "cannot copy beside its place: " + platform::LastErrorText();
  if (!why.empty()) {
    platform::RemoveFile(tmp);
    return MakeError(ErrorCode::FileSystem, why);
  }
  if (!expected.md5.empty()) {
    std::string got = md5.Final();
    if (!platform::EqualsNoCase(got, expected.md5)) {
      platform::RemoveFile(tmp);
      return MakeError(ErrorCode::Digest, "the staged file changed after its check: MD5 " + got + ", listed " + expected.md5);
    }
  }
  if (!expected.sha256.empty()) {
    std::string got = sha256.Final();
    if (!platform::EqualsNoCase(got, expected.sha256)) {
      platform::RemoveFile(tmp);
      return MakeError(ErrorCode::Digest, "the staged file changed after its check: SHA-256 " + got);
    }
  }
  return tmp;
}

// A virus scanner or an indexer holds a freshly written file for a moment: a rename that fails
// is tried again over about a second before the file counts as in use.
bool RenameWithRetries(const std::string& from, const std::string& to) {
  constexpr int kTries = 5;
  for (int i = 0; i < kTries; ++i) {
    if (platform::RenameReplace(from, to)) return true;
    if (i + 1 < kTries) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return false;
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
  if (!text) return 0;
  return static_cast<unsigned>(platform::ReadLeadingInt(text, 0, 60000).value_or(0));
}

void PauseForTests() {
  if (unsigned pause = InstallPauseMs()) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
}

void RemoveBackupFiles(const std::string& appFolder) {
  std::list<std::string> found;
  CDirectoryEx::SearchFile(appFolder, true, "*", found);
  for (const auto& path : found) {
    if (IsLeftoverTempName(path)) {
      // A copy that a killed run left beside its destination.
      platform::RemoveFile(path);
    } else if (platform::WildcardMatch("*.bak", path)) {
      // A run killed between setting a file aside and putting the new one in its place left
      // the file only under its ".bak" name: it goes back, it is not thrown away.
      const std::string original = path.substr(0, path.size() - std::string(kBackupSuffix).size());
      if (platform::PathExists(original))
        platform::RemoveFile(path);
      else
        platform::RenameNoReplace(path, original);
    }
  }
}

platform::Status VerifyStagedFiles(const InstallList& installList, const std::string& stagingFolder,
                                   bool withSha256) {
  // A signed release's SHA-256 comes first: it is the digest that the signature vouches for.
  for (const FileEntry& e : installList) {
    if (!withSha256) break;
    if (e.Sha256.empty())
      return platform::MakeError(platform::ErrorCode::Digest, e.Name + ": the signed release lists no SHA-256");
    UPD_TRY_ASSIGN(std::string sha256, platform::Sha256OfFile(stagingFolder + e.Name));
    if (!platform::EqualsNoCase(sha256, e.Sha256))
      return platform::MakeError(platform::ErrorCode::Digest,
                                 e.Name + ": SHA-256 " + sha256 + " differs from the signed " + e.Sha256);
  }
  std::vector<std::string> paths;
  for (const auto& entry : installList) paths.push_back(stagingFolder + entry.Name);
  std::vector<std::string> digests = ComputeDigests(paths);
  for (size_t i = 0; i < installList.size(); ++i) {
    // An entry without a digest cannot be checked, so it is not installed either. Letter case
    // carries no meaning in a hexadecimal digest.
    const FileEntry& e = installList[i];
    if (digests[i].empty())
      return platform::MakeError(platform::ErrorCode::FileSystem, e.Name + ": staged file cannot be read");
    if (!platform::EqualsNoCase(digests[i], e.Md5))
      return platform::MakeError(platform::ErrorCode::Digest,
                                 e.Name + ": MD5 " + digests[i] + " differs from the listed " + (e.Md5.empty() ? "(none)" : e.Md5));
  }
  return {};
}

platform::ErrorOr<InstallHow> InstallFile(const std::string& source, const std::string& destination,
                                          const ExpectedDigests& expected) {
  UPD_TRY_ASSIGN(std::string tmp, CopyBeside(source, destination, expected));

  PauseForTests();

  if (RenameWithRetries(tmp, destination)) return InstallHow::Replaced;
  std::string why = platform::LastErrorText();

  // The destination is in use and cannot be replaced: if it can at least be renamed, set it
  // aside (the next run's clean-up deletes it) and let the new file take its name.
  std::string backup = destination + kBackupSuffix;
  platform::RemoveFile(backup);
  bool movedAside = platform::RenameNoReplace(destination, backup);
  if (movedAside) PauseForTests();
  if (platform::RenameReplace(tmp, destination)) return InstallHow::SetAside;

  // Still no way in: the old file goes back under its own name so that nothing is lost.
  if (movedAside) platform::RenameNoReplace(backup, destination);
  platform::RemoveFile(tmp);
  return platform::MakeError(platform::ErrorCode::FileSystem,
                             std::string("cannot replace the installed file") +
                                 (movedAside ? "" : " nor set it aside") + ": " + why);
}

InstallReport ReplaceFiles(const InstallList& installList, const std::string& stagingFolder,
                           const std::string& targetFolder, bool withSha256) {
  InstallReport report;
  for (const auto& entry : installList) {
    std::string source = stagingFolder + entry.Name;
    std::string destination = targetFolder + entry.Name;
    std::string folder;
    CDirectoryEx::GetFilePath(destination, folder);
    if (!platform::IsDirectory(folder)) CDirectoryEx::CreateMultipleDirectory(folder);
    // A file that cannot be put in place keeps its old content; the run goes on with the next.
    auto how = InstallFile(source, destination, {entry.Md5, withSha256 ? entry.Sha256 : std::string()});
    if (how.ok())
      report.installed.push_back({entry.Name, how.value()});
    else
      report.failed.push_back({entry.Name, how.release_error()});
  }
  return report;
}

void RemoveStagingFolder(const std::string& stagingFolder) { CDirectoryEx::DeleteDirectory(stagingFolder); }

std::string ReadPendingVersion(const std::string& appFolder) {
  CCryptConfigFile config(appFolder + settings::kConfigFile, settings::SettingsKeyText());
  std::string version;
  config.ReadString("Update", "PendingVersion", "", version);
  return version;
}

platform::Status WritePendingVersion(const std::string& appFolder, const std::string& version) {
  CCryptConfigFile config(appFolder + settings::kConfigFile, settings::SettingsKeyText());
  if (!config.WriteString("Update", "PendingVersion", version))
    return platform::MakeError(platform::ErrorCode::FileSystem, std::string("cannot write ") + settings::kConfigFile);
  return {};
}

platform::Status WriteInstalledVersion(const std::string& appFolder, const std::string& newVersion) {
  CCryptConfigFile config(appFolder + settings::kConfigFile, settings::SettingsKeyText());
  if (!config.WriteString("Update", "Version", newVersion))
    return platform::MakeError(platform::ErrorCode::FileSystem, std::string("cannot write ") + settings::kConfigFile);
  return {};
}
