// Which files of a list differ from the installed ones by MD5.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "description/file_entry.h"

class CConfigFile;

// Leaves out empty, absolute and ".." names (either separator).
bool IsValidEntryName(const std::string& name);

InstallList SelectFiles(CConfigFile& description, const std::list<std::string>& names,
                        const std::string& baseFolder);
InstallList SelectComponentFiles(const std::string& stagingFolder, const std::string& targetFolder,
                                 int32_t updateType);
DownloadList SelectMissingFiles(const InstallList& installList, const std::string& stagingFolder);

// Digest texts of the files, in the order of paths; empty text for a file that cannot be read.
// Files are hashed on several threads at once, each distinct path read exactly once.
std::vector<std::string> ComputeDigests(const std::vector<std::string>& paths);
