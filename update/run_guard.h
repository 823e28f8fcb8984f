// Last-resort endings of a run: a watchdog that ends a run past its time limit, whatever hangs,
// and the end of a run that ran out of memory. Both write why to the run log first, then end
// the process at once; the single-instance guard goes with the process.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "update/run_log.h"

namespace update {

// The log that the endings write to (none: they write nothing).
void SetRunGuardLog(std::shared_ptr<RunLog> log);

// Writes "error: WHY, ending" to the log and ends the process with exit code 1.
[[noreturn]] void EndRunNow(const std::string& why);

// For a handler of std::bad_alloc: EndRunNow("out of memory").
[[noreturn]] void OutOfMemory();

// Starts a thread that ends the run once limitMs have passed: "run limit of 30 minutes
// reached". False when no thread could be had (the run then goes on without one).
bool StartRunWatchdog(int64_t limitMs);

// The run limit in ms: UPD_RUN_LIMIT_MS from the environment when it holds a whole number of
// at least 1 (a test hook), else the minutes of the setting.
int64_t RunLimitMs(int64_t settingMinutes);

}  // namespace update
