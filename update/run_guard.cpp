/*
 * Keeps the log that the last-resort endings write to, behind a mutex: SetRunGuardLog sets it and
 * EndRunNow reads it, then ends the process. The watchdog is a detached thread that sleeps for the
 * limit, then calls EndRunNow.
 */
#include "update/run_guard.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/strings.h"

namespace update {
namespace {

std::mutex g_lock;
std::shared_ptr<RunLog> g_log;

std::string LimitText(int64_t ms) {
  // Whole minutes read as minutes, anything else as milliseconds: 1800000 gives "30 minutes",
  // 60000 gives "1 minute", 90000 gives "90000 ms".
  if (ms % 60000 == 0) return std::to_string(ms / 60000) + (ms == 60000 ? " minute" : " minutes");
  return std::to_string(ms) + " ms";
}

}  // namespace

void SetRunGuardLog(std::shared_ptr<RunLog> log) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_log = std::move(log);
}

void EndRunNow(const std::string& why) {
  std::shared_ptr<RunLog> log;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // The copy keeps the log alive if SetRunGuardLog replaces it meanwhile, and the write runs
    // outside the lock.
    log = g_log;
  }
  if (log) log->Write("error: " + why + ", ending");
  // No destructors, no waiting for threads that may be the ones that hang.
  std::_Exit(1);
}

void OutOfMemory() { EndRunNow("out of memory"); }

bool StartRunWatchdog(int64_t limitMs) {
  try {
    std::thread([limitMs] {
      std::this_thread::sleep_for(std::chrono::milliseconds(limitMs));
      EndRunNow("run limit of " + LimitText(limitMs) + " reached");
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

int64_t RunLimitMs(int64_t settingMinutes) {
  int64_t hook = platform::EnvMilliseconds("UPD_RUN_LIMIT_MS", 0, 24LL * 3600 * 1000);
  // With no hook, a setting of 30 gives 1800000 ms.
  return hook > 0 ? hook : settingMinutes * 60000;
}

}  // namespace update
