/*
 * Per-test folders and file helpers. TempDir makes a folder with a random name under the
 * platform's temporary folder and removes the whole tree when it goes. The helpers write and read
 * files and turn Linux paths into the form this build uses.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "platform/fs.h"

namespace testing_support {
namespace {

// The first non-empty variable wins and gets a trailing separator; otherwise a fixed fallback is
// used.
std::string BaseTempFolder() {
#ifdef _WIN32
  const char* vars[] = {"TEMP", "TMP"};
  const char sep = '\\';
#else
  const char* vars[] = {"TMPDIR", "TMPDIR"};
  const char sep = '/';
#endif
  for (const char* v : vars)
    if (const char* d = std::getenv(v); d && *d) {
      std::string s = d;
      if (s.back() != sep) s += sep;
      return s;
    }
#ifdef _WIN32
  return "C:\\windows\\temp\\";
#else
  return "/tmp/";
#endif
}

}  // namespace

TempDir::TempDir() {
  std::random_device rd;
  // Up to 100 random names, skipping any that already exist. If all fail, path_ stays empty, the
  // test fails, and the destructor removes nothing.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string p = BaseTempFolder() + "updtest-" + std::to_string(rd()) + std::to_string(attempt);
    if (!platform::PathExists(p) && platform::CreateDirectories(p)) {
#ifdef _WIN32
      path_ = p + "\\";
#else
      path_ = p + "/";
#endif
      return;
    }
  }
  ADD_FAILURE() << "cannot create a temporary folder";
}

TempDir::~TempDir() {
  // Setting UPD_KEEP_TEMP keeps the folder for inspection.
  if (!path_.empty() && !std::getenv("UPD_KEEP_TEMP")) platform::RemoveTree(path_);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  size_t slash = path.find_last_of("\\/");
  if (slash != std::string::npos) platform::CreateDirectories(path.substr(0, slash));
  platform::FilePtr f = platform::OpenFile(path, "wb");
  // ASSERT_* in a void helper returns from WriteFile only. The calling test goes on, though it has
  // been failed.
  ASSERT_TRUE(f) << "cannot write " << path;
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f.get()), bytes.size());
}

std::string ReadFile(const std::string& path) {
  std::string out;
  return platform::ReadWholeFile(path, out) ? out : "<missing>";
}

// "/tmp/a" gives "Z:\tmp\a" under Wine and stays unchanged natively.
std::string HostPath(const std::string& linuxPath) {
#ifdef _WIN32
  std::string p = "Z:" + linuxPath;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
#else
  return linuxPath;
#endif
}

std::string BuiltPath(const std::string& name) { return HostPath(std::string(UPD_BINARY_DIR "/bin/") + name); }

#ifdef _WIN32
const std::string kPathSep = "\\";
#else
const std::string kPathSep = "/";
#endif

}  // namespace testing_support
