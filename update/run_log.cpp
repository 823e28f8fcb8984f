#include "update/run_log.h"

#include <chrono>
#include <ctime>

namespace update {

RunLog::RunLog(const std::string& folder) {
  const std::string path = folder + kLogFile;
  if (platform::FileSize(path) > kLogRotateBytes) {
    const std::string old = folder + kOldLogFile;
    platform::RemoveFile(old);
    platform::RenameNoReplace(path, old);
  }
  file_ = platform::OpenFile(path, "ab");
}

void RunLog::Write(const std::string& line) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!file_) return;
  // A line break inside an event (a server's reason, a file name) would forge a line.
  std::string text = Stamp() + " ";
  for (char c : line) text += (c == '\r' || c == '\n') ? ' ' : c;
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), file_.get());
  std::fflush(file_.get());
}

void RunLog::Failure(const std::string& what, const platform::Error& error) {
  Write("error: " + what + ": " + error.reason);
}

std::string RunLog::Stamp() {
  // localtime's result is shared by the process; the lock keeps two threads apart.
  static std::mutex timeLock;
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  char buf[64] = "";
  {
    std::lock_guard<std::mutex> hold(timeLock);
    if (const std::tm* local = std::localtime(&t)) std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", local);
  }
  char out[80];
  std::snprintf(out, sizeof out, "%s.%03d", buf, static_cast<int>(ms));
  return out;
}

}  // namespace update
