// Directory utilities over the file-system seam; every path is a UTF-8 text.
#pragma once
#include <list>
#include <string>

class CDirectoryEx {
 public:
  // The folder of the updater's executable, ending in its separator.
  static long GetApplicationPath(std::string& path);
  // The folder part of a file path (without the final separator).
  static long GetFilePath(std::string path, std::string& folder);
  static long CreateMultipleDirectory(std::string folder);
  static void DeleteDirectory(std::string folder);
  // Appends the full path of every file below folder whose name matches pattern.
  static void SearchFile(std::string folder, bool recursive, std::string pattern, std::list<std::string>& out);
};
