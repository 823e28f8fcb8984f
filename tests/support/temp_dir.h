// A fresh folder for one test, removed with everything in it when the test ends.
#pragma once
#include <string>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, ending in the platform's separator, ready for plain concatenation.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Writes bytes to path (folders created); fails the test on error.
void WriteFile(const std::string& path, const std::string& bytes);
// The file's bytes, or "<missing>" when it cannot be read.
std::string ReadFile(const std::string& path);

// A path of the build machine (a Linux path) as this build's programs see it: "Z:" + path
// with "\" separators under Wine, unchanged natively.
std::string HostPath(const std::string& linuxPath);

// A file of the build's bin/ folder (name as it is there, ".exe" included) as HostPath gives it.
std::string BuiltPath(const std::string& name);

// The separator this build's paths use between folder names.
extern const std::string kPathSep;

}  // namespace testing_support
