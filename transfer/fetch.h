// The synchronous fetch loop.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "description/file_entry.h"
#include "platform/error.h"
#include "platform/report.h"

class CQIRAUpdateIntf;

// One file that arrived whole, for the run log.
struct FetchedFile {
  std::string name;
  int64_t bytes = 0;
  int64_t milliseconds = 0;
  int attempts = 1;
  int64_t resumedFrom = 0;  // bytes an earlier, cut-short transfer had already brought
};
using FetchListener = std::function<void(const FetchedFile&)>;

// The most a file of a release may hold: the SIZE its description lists, by name. A name
// without a readable SIZE has no bound of its own (the transfer bounds still hold).
using SizeBounds = std::unordered_map<std::string, int64_t>;
SizeBounds ListedSizes(const InstallList& entries);

// A description or component list is a few kilobytes: one larger than this is refused.
inline constexpr int64_t kMaxListBytes = 4 << 20;

// Fetches every name into folder + name (folders created first); attempts is 1 or 2.
// Ends at the first name that fails (later names are not started), with the name, the reason
// of its last attempt and the number of attempts in the error. With lanes > 1 up to that many
// files are fetched at once (transfer/lanes.h), files under way at a failure run to their end;
// onFetched is called one file at a time, in the order the files arrive.
platform::Status FetchFiles(CQIRAUpdateIntf& transfer, unsigned updateType, const DownloadList& names,
                            const std::string& folder, int attempts, const FetchListener& onFetched = {},
                            const SizeBounds& sizes = {}, int lanes = 1);

// Fetches one name with up to attempts tries; the report window and message go to each try.
// A body over maxBytes (>= 0) is refused.
platform::ErrorOr<FetchedFile> FetchOne(CQIRAUpdateIntf& transfer, unsigned updateType, const std::string& name,
                                        const std::string& folder, int attempts,
                                        platform::WindowHandle window = nullptr, unsigned message = 0,
                                        int64_t maxBytes = -1);

// Removes a staging folder after a failed download but keeps the partial files of downloads
// that were cut short (and their validators), so that the next run resumes them.
void RemoveStagingKeepingPartials(const std::string& stagingFolder);

// The local path folder + name, its folder created when missing; refused for a name that
// would leave the folder (empty, absolute or with ".."), which is then not fetched.
platform::ErrorOr<std::string> PrepareLocalPath(const std::string& folder, const std::string& name);
