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
