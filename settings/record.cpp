#include "settings/record.h"

#include <ctime>
#include <mutex>

#include "settings/config_file.h"
#include "settings/ini.h"
#include "settings/layout.h"

std::string FormatRecordDate(int64_t secondsSinceEpoch) {
  // localtime's result is shared by the whole process; the lock keeps two callers apart.
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
  if (static_cast<int64_t>(t) != secondsSinceEpoch) return {};
  const std::tm* local = std::localtime(&t);
  if (!local) return {};
  char buf[128];
  size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d", local);
  return std::string(buf, n);
}

std::string RecordDate() { return FormatRecordDate(static_cast<int64_t>(std::time(nullptr))); }

platform::Status WriteUpdateRecordOnDate(const std::string& appFolder, const std::string& date, int success,
                                         const std::string& newVersion, const std::string& oldVersion) {
  // Without a date there is no section to write into; an outcome under an empty name would
  // mix every such run together, so the record is skipped.
  if (date.empty()) return platform::MakeError(platform::ErrorCode::Internal, "no local date for the record");
  // One write for the three values: a run cut short leaves the day's old record or the new
  // one, never a mix of both.
  settings::IniDocument day;
  bool held = day.Set(date, "IsSucceed", std::to_string(success)) && day.Set(date, "NewVersion", newVersion) &&
              day.Set(date, "OldVersion", oldVersion);
  CCryptConfigFile record(appFolder + settings::kUpdateRecordFile, settings::SettingsKeyText());
  if (!held || !record.Import(day.Serialize()))
    return platform::MakeError(platform::ErrorCode::FileSystem, std::string("cannot write ") + settings::kUpdateRecordFile);
  return {};
}

platform::Status WriteUpdateRecord(const std::string& appFolder, int success, const std::string& newVersion,
                                   const std::string& oldVersion) {
  return WriteUpdateRecordOnDate(appFolder, RecordDate(), success, newVersion, oldVersion);
}
