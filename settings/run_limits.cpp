/*
 * Builds RunLimits from the "Update" section of Config.dat, starting from the defaults and
 * replacing each one only when its key holds a whole number in range.
 */
#include "settings/run_limits.h"

#include <algorithm>

#include "platform/strings.h"
#include "settings/config_file.h"
#include "settings/layout.h"

namespace settings {

RunLimits ReadRunLimits(const std::string& appFolder) {
  CCryptConfigFile config(appFolder + kConfigFile, SettingsKeyText());
  auto read = [&](const char* key, int64_t lo, int64_t hi, int64_t fallback) {
    std::string text;
    config.ReadString("Update", key, "", text);
    return platform::ReadWholeNumber(text, lo, hi).value_or(fallback);
  };
  RunLimits limits;
  platform::TransferBounds& t = limits.transfer;
  // Seconds in the file become milliseconds: 120 gives 120000. The fallback is the default divided
  // by 1000 and then multiplied back.
  t.deadlineMs = read("TransferDeadlineSeconds", 1, 86400, t.deadlineMs / 1000) * 1000;
  t.minBytes = read("MinimumBytesPerWindow", 0, int64_t(1) << 30, t.minBytes);
  t.windowMs = read("RateWindowSeconds", 1, 3600, t.windowMs / 1000) * 1000;
  limits.runLimitMinutes = read("RunLimitMinutes", 1, 1440, limits.runLimitMinutes);
  limits.parallelDownloads =
      std::clamp(config.ReadInteger("Update", "ParallelDownloads", kDefaultParallelDownloads), 1, kMaxParallelDownloads);
  return limits;
}

}  // namespace settings
