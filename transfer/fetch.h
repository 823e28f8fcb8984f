// The synchronous fetch loop.
#pragma once
#include <string>

#include "description/file_entry.h"

class CQIRAUpdateIntf;

// Fetches every name into folder + name (folders created first); attempts is 1 or 2.
// False at the first name that fails; later names are not fetched.
bool FetchFiles(CQIRAUpdateIntf& transfer, unsigned updateType, const DownloadList& names,
                const std::string& folder, int attempts);

// The local path folder + name, its folder created when missing; false for a name that would
// leave the folder (empty, absolute or with ".."), which is then not fetched.
bool PrepareLocalPath(const std::string& folder, const std::string& name, std::string& localPath);
