/*
 * Fetches release files into a staging folder. PrepareLocalPath checks a name given by the server
 * and makes its folder; FetchOne tries one file up to attempts times and times the result;
 * FetchFiles spreads FetchOne over a list with transfer::RunLanes and calls the listener one file
 * at a time. ListedSizes gives a size bound per name, and RemoveStagingKeepingPartials clears a
 * failed staging folder but keeps partial files that can be resumed.
 */
#include "transfer/fetch.h"

#include <chrono>
#include <mutex>

#include "description/compare.h"
#include "platform/fs.h"
#include "platform/strings.h"
#include "service/update_intf.h"
#include "settings/directory.h"
#include "transfer/lanes.h"
#include "settings/layout.h"

using platform::ErrorCode;
using platform::MakeError;

platform::ErrorOr<std::string> PrepareLocalPath(const std::string& folder, const std::string& name) {
  // Names come from the server: one that points outside the folder must not be written.
  if (!IsValidEntryName(name)) return MakeError(ErrorCode::Refused, "\"" + name + "\": name leaves its folder");
  std::string localPath = folder + name;
  std::string parent;
  CDirectoryEx::GetFilePath(localPath, parent);
  if (!parent.empty() && !platform::IsDirectory(parent)) CDirectoryEx::CreateMultipleDirectory(parent);
  return localPath;
}

platform::ErrorOr<FetchedFile> FetchOne(CQIRAUpdateIntf& transfer, unsigned updateType, const std::string& name,
                                        const std::string& folder, int attempts, platform::WindowHandle window,
                                        unsigned message, int64_t maxBytes) {
  UPD_TRY_ASSIGN(std::string local, PrepareLocalPath(folder, name));
  const auto start = std::chrono::steady_clock::now();
  FetchedFile done{name, 0, 0, 0};
  platform::Error last;
  // A count below 1 still makes one try: attempts 0 or -3 gives a single attempt, and attempts 2
  // gives at most two.
  for (int attempt = 1; attempt <= (attempts < 1 ? 1 : attempts); ++attempt) {
    done.attempts = attempt;
    auto got = transfer.GetRemoteFile(updateType, name, local, window, message, maxBytes);
    if (got.ok()) {
      done.bytes = got.value();
      done.resumedFrom = transfer.ResumedFrom();
      done.milliseconds =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      return done;
    }
    last = got.release_error();
    // A name the transfer refuses outright will not do better a second time.
    if (last.code == ErrorCode::Refused || last.code == ErrorCode::NoServer) break;
  }
  // The reason gains the name and the try count, e.g. "a.dll: timed out (2 attempts)".
  last.reason = name + ": " + last.reason + " (" + std::to_string(done.attempts) +
                (done.attempts == 1 ? " attempt)" : " attempts)");
  return last;
}

platform::Status FetchFiles(CQIRAUpdateIntf& transfer, unsigned updateType, const DownloadList& names,
                            const std::string& folder, int attempts, const FetchListener& onFetched,
                            const SizeBounds& sizes, int lanes) {
  std::mutex listening;
  return transfer::RunLanes(
      transfer, lanes, names.size(), [&] { return transfer.NewLane(); },
      [&](CQIRAUpdateIntf& lane, size_t i) -> platform::Status {
        // A name missing from sizes gets -1, which FetchOne passes on as no bound of its own.
        auto size = sizes.find(names[i]);
        UPD_TRY_ASSIGN(FetchedFile done, FetchOne(lane, updateType, names[i], folder, attempts, nullptr, 0,
                                                  size == sizes.end() ? -1 : size->second));
        // Lanes finish in any order, so this mutex keeps onFetched from running on two lanes at
        // once.
        std::lock_guard<std::mutex> hold(listening);
        if (onFetched) onFetched(done);
        return {};
      });
}

SizeBounds ListedSizes(const InstallList& entries) {
  SizeBounds out;
  for (const FileEntry& e : entries)
    if (auto n = platform::ReadWholeNumber(e.Size, 0, INT64_MAX)) out[e.Name] = *n;
  return out;
}

void RemoveStagingKeepingPartials(const std::string& stagingFolder) {
  std::vector<std::string> files;
  platform::FindFiles(stagingFolder, "*", true, files);
  const std::string validator = std::string(settings::kPartialSuffix) + settings::kValidatorSuffix;
  auto endsWith = [](const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  bool kept = false;
  for (const auto& f : files) {
    // Files ending in the partial suffix, or in the partial suffix followed by the validator
    // suffix, are kept for the next run; every other file is removed.
    if (endsWith(f, settings::kPartialSuffix) || endsWith(f, validator))
      kept = true;
    else
      platform::RemoveFile(f);
  }
  // Nothing to resume: the folder goes as a whole, empty subfolders included.
  if (!kept) CDirectoryEx::DeleteDirectory(stagingFolder);
}
