// The VERSIONINFO resource of a built Windows program, as Explorer and installers read it.
#pragma once
#include <map>
#include <string>

namespace testing_support {

struct VersionInfo {
  bool found = false;
  std::string fileVersion, productVersion;      // the fixed part's numbers, as "a.b.c.d"
  std::map<std::string, std::string> strings;  // the texts of its first language ("FileVersion", ...)
};

// Read with GetFileVersionInfoW and VerQueryValueW; found is false when the file has none.
VersionInfo ReadVersionInfo(const std::string& path);

}  // namespace testing_support
