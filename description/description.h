// The release description "UpdateConfig.ini": version rules and the parser.
#pragma once
#include <string>

#include "description/file_entry.h"

// True when version a is greater than b, each read as "%d.%d.%d.%d".
bool IsNewerVersion(const std::string& a, const std::string& b);

// Byte-wise text comparison (unsigned bytes; a prefix is smaller): true when a > b.
bool IsTextGreater(const std::string& a, const std::string& b);

// The files of the release that differ from the installed ones, when the release applies.
InstallList ParseDescription(std::string targetFolder, const std::string& descriptionPath,
                             const std::string& installedVersion, const std::string& installedRegion);
