#pragma once
#include <string>
#include <vector>

// One file of an update; every field is text as the description holds it.
struct FileEntry {
  std::string Name;  // relative path, "\" between folder names
  std::string ModifyTime;
  std::string Size;  // decimal bytes
  std::string Md5;   // hexadecimal digest
  std::string Sha256;  // hexadecimal digest; listed by signed releases, empty in older ones
};

using InstallList = std::vector<FileEntry>;
using DownloadList = std::vector<std::string>;
