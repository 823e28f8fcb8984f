/*
 * Platform-neutral file helpers: the wildcard match that FindFiles applies to names, temporary
 * names beside a file, whole-file reading, and the atomic write that chains a temporary name,
 * write, disk flush and replacing rename.
 */
#include "platform/fs.h"

#include <atomic>
#include <random>
#include <string>

#include "platform/strings.h"

namespace platform {

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  // Iterative match with backtracking to the last '*'.
  size_t p = 0, n = 0, star = std::string::npos, mark = 0;
  auto eq = [](char a, char b) { return LowerAscii(a) == LowerAscii(b); };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && eq(pattern[p], name[n])))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // Remembers the star and the name position it starts at; at first the star matches nothing.
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      // On a mismatch after a star, the star takes one more name character and matching resumes
      // just after it; e.g. "*.dll" on "a.b.dll" retries from each position.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars match an empty rest, so "abc*" matches "abc".
  return p == pattern.size();
}

std::string TempPathBeside(const std::string& path) {
  // A random tag per process keeps two processes writing the same file apart.
  static const unsigned tag = std::random_device{}();
  static std::atomic<unsigned> counter{0};
  // The atomic counter keeps names apart within one process, across threads too.
  return path + ".~" + std::to_string(tag) + "_" + std::to_string(counter++) + ".tmp";
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  FilePtr f = OpenFile(path, "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) out.append(buf, n);
  // The loop stops on end of file or a read error; ferror tells them apart.
  return !std::ferror(f.get());
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes) {
  std::string tmp = TempPathBeside(path);
  {
    FilePtr f = OpenFile(tmp, "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size() &&
              std::fflush(f.get()) == 0 && SyncFile(f.get());
    if (!ok) {
      // Closes the stream before removing the file it still holds open.
      f.reset();
      RemoveFile(tmp);
      return false;
    }
  }
  if (!RenameReplace(tmp, path)) {
    RemoveFile(tmp);
    return false;
  }
  return true;
}

}  // namespace platform
