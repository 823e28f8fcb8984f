/*
 * Thin wrappers that give the platform file-system calls the long and list shapes of this class; a
 * long result is a text length or a 1/0 success flag.
 */
#include "settings/directory.h"

#include <vector>

#include "platform/fs.h"

long CDirectoryEx::GetApplicationPath(std::string& path) {
  path = platform::ExecutableFolder();
  return static_cast<long>(path.size());
}

long CDirectoryEx::GetFilePath(std::string path, std::string& folder) {
  size_t slash = path.find_last_of("\\/");
  // "C:\\App\\a.txt" gives "C:\\App" and 6; a name with no separator gives an empty folder and 0.
  folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  return static_cast<long>(folder.size());
}

long CDirectoryEx::CreateMultipleDirectory(std::string folder) {
  return platform::CreateDirectories(folder) ? 1 : 0;
}

void CDirectoryEx::DeleteDirectory(std::string folder) { platform::RemoveTree(folder); }

void CDirectoryEx::SearchFile(std::string folder, bool recursive, std::string pattern,
                              std::list<std::string>& out) {
  std::vector<std::string> found;
  platform::FindFiles(folder, pattern, recursive, found);
  // Appends to out without clearing it, so several searches can collect into one list.
  out.insert(out.end(), found.begin(), found.end());
}
