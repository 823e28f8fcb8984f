// Which files of a list differ from the installed ones by MD5.
#pragma once
#include <cstdint>
#include <list>
#include <string>

#include "description/file_entry.h"

class CConfigFile;

// Leaves out empty, absolute and ".." names (either separator).
bool IsValidEntryName(const std::string& name);

InstallList SelectFiles(CConfigFile& description, const std::list<std::string>& names,
                        const std::string& baseFolder);
InstallList SelectComponentFiles(const std::string& stagingFolder, const std::string& targetFolder,
                                 int32_t updateType);
DownloadList SelectMissingFiles(const InstallList& installList, const std::string& stagingFolder);
