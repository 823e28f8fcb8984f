// The synchronous fetch loop.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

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
};
using FetchListener = std::function<void(const FetchedFile&)>;

// Fetches every name into folder + name (folders created first); attempts is 1 or 2.
// Ends at the first name that fails (later names are not started), with the name, the reason
// of its last attempt and the number of attempts in the error. With lanes > 1 up to that many
// files are fetched at once (transfer/lanes.h), files under way at a failure run to their end;
// onFetched is called one file at a time, in the order the files arrive.
platform::Status FetchFiles(CQIRAUpdateIntf& transfer, unsigned updateType, const DownloadList& names,
                            const std::string& folder, int attempts, const FetchListener& onFetched = {},
                            int lanes = 1);

// Fetches one name with up to attempts tries; the report window and message go to each try.
platform::ErrorOr<FetchedFile> FetchOne(CQIRAUpdateIntf& transfer, unsigned updateType, const std::string& name,
                                        const std::string& folder, int attempts,
                                        platform::WindowHandle window = nullptr, unsigned message = 0);

// The local path folder + name, its folder created when missing; refused for a name that
// would leave the folder (empty, absolute or with ".."), which is then not fetched.
platform::ErrorOr<std::string> PrepareLocalPath(const std::string& folder, const std::string& name);
