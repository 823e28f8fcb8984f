// Putting staged files in place and the client's close and restart.
#pragma once
#include <string>

#include "description/file_entry.h"

void RemoveBackupFiles(const std::string& appFolder);
// True when every staged file of the list has its listed MD5; nothing is installed otherwise.
bool VerifyStagedFiles(const InstallList& installList, const std::string& stagingFolder);
void ReplaceFiles(const InstallList& installList, const std::string& stagingFolder, const std::string& targetFolder);
void CloseClient();
void StartClient(const std::string& appFolder, unsigned delayMs);
void RemoveStagingFolder(const std::string& stagingFolder);
void WriteInstalledVersion(const std::string& appFolder, const std::string& newVersion);

// Puts one file in place: copies it to a temporary file beside the destination and renames that
// over the destination, so the destination holds its old or its new content, never a part. A
// destination that cannot be replaced is moved aside to its name + ".bak" first and put back
// when the new file still cannot take its place. False when the old content is still in place.
bool InstallFile(const std::string& source, const std::string& destination);

// Milliseconds to wait after each file is copied beside its destination and before it takes
// the destination's place, from the environment variable UPD_INSTALL_PAUSE_MS (0 when unset,
// at most 60000). Lets a test stop the process in the middle of an installation.
unsigned InstallPauseMs();
