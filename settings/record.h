// The traces an update leaves: the dated update record and the registry values.
#pragma once
#include <cstdint>
#include <string>

#include "platform/error.h"

// Today's local date as "%Y-%m-%d"; empty when the clock cannot be converted.
std::string RecordDate();
// The local date of a moment given in seconds since 1970 (UTC), as RecordDate forms it.
std::string FormatRecordDate(int64_t secondsSinceEpoch);

// Writes IsSucceed, NewVersion and OldVersion into today's section of "UpdateRecord.dat".
platform::Status WriteUpdateRecord(const std::string& appFolder, int success, const std::string& newVersion,
                                   const std::string& oldVersion);
// The same into the section of the given date; an empty date writes nothing.
platform::Status WriteUpdateRecordOnDate(const std::string& appFolder, const std::string& date, int success,
                                         const std::string& newVersion, const std::string& oldVersion);

// Sets "InstallPath" and "Version" under HKLM\SOFTWARE\Wexlo of the 32-bit registry view when
// that key can be opened; never creates the key. The POSIX build has no registry and writes nothing.
void WriteInstallRegistry(const std::string& installPath, const std::string& version);
