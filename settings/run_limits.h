// The bounds of a run from "Config.dat" (section "Update"): how long one transfer may take,
// how slow it may get, and how long the whole run may last. Read once by the application.
#pragma once
#include <cstdint>
#include <string>

#include "platform/http.h"

namespace settings {

inline constexpr int64_t kDefaultRunLimitMinutes = 30;
inline constexpr int kDefaultParallelDownloads = 4;
inline constexpr int kMaxParallelDownloads = 16;

struct RunLimits {
  platform::TransferBounds transfer = platform::DefaultTransferBounds();
  int64_t runLimitMinutes = kDefaultRunLimitMinutes;
  int parallelDownloads = kDefaultParallelDownloads;  // files a download fetches at once
};

// Keys TransferDeadlineSeconds (1..86400), MinimumBytesPerWindow (0..1073741824, 0 turns the
// rate bound off), RateWindowSeconds (1..3600) and RunLimitMinutes (1..1440); a missing key,
// or a value that is not a whole number in its range, keeps the default. ParallelDownloads is
// read as a number and taken into 1..kMaxParallelDownloads.
RunLimits ReadRunLimits(const std::string& appFolder);

}  // namespace settings
