// Which files of a list differ from the installed ones by MD5.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "description/file_entry.h"

class CConfigFile;

// The names settings::RefuseRelativeName lets through; the rest are left out.
bool IsValidEntryName(const std::string& name);

// A list with more entries than this is refused as a whole.
inline constexpr size_t kMaxListEntries = 100000;

// What a selection left out, for the run log.
struct Refusals {
  std::vector<std::string> names;  // "NAME: why" of each name that was left out
  std::string list;                // not empty: the whole list was refused, and why
};

// Listed digests compare with the computed ones without regard to letter case.
InstallList SelectFiles(CConfigFile& description, const std::list<std::string>& names,
                        const std::string& baseFolder, Refusals* refused = nullptr);
InstallList SelectComponentFiles(const std::string& stagingFolder, const std::string& targetFolder,
                                 int32_t updateType, Refusals* refused = nullptr);
DownloadList SelectMissingFiles(const InstallList& installList, const std::string& stagingFolder);

// Digest texts of the files, in the order of paths; empty text for a file that cannot be read.
// Files are hashed on several threads at once, each distinct path read exactly once.
std::vector<std::string> ComputeDigests(const std::vector<std::string>& paths);
