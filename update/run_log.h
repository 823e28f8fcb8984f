// The run log "Update.log" of the application folder: one UTF-8 line per event, stamped with
// the local time to the millisecond. It answers "why did this PC not update?", so every
// failure goes in with its reason; secrets and settings values (beyond versions and the
// server's address) never do.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/error.h"
#include "platform/fs.h"

namespace update {

inline constexpr const char* kLogFile = "Update.log";
inline constexpr const char* kOldLogFile = "Update.log.1";
// Past this size the log is renamed to kOldLogFile when a run opens it (one old file kept).
inline constexpr int64_t kLogRotateBytes = 1024 * 1024;

class RunLog {
 public:
  // A log that writes nowhere.
  RunLog() = default;
  // Appends to folder + kLogFile. A log that cannot be opened or written drops its lines:
  // it never stops or changes a run.
  explicit RunLog(const std::string& folder);
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // One event; safe from any thread.
  void Write(const std::string& line);
  void Failure(const std::string& what, const platform::Error& error);

  // The local time as the log stamps it: "2026-12-16 04:30:12.345".
  static std::string Stamp();

 private:
  std::mutex lock_;
  platform::FilePtr file_;
};

}  // namespace update
