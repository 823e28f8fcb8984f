/*
 * Implements the file-system functions with POSIX calls; each path passes through NativePath
 * before it touches the file system, so callers keep one "\"-separated form. Folder creation and
 * removal recurse one level per call, copying streams through a buffer, and the no-replace rename
 * uses a hard link to refuse an existing target.
 */
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::string LastErrorText() {
  int e = errno;
  return std::string(std::strerror(e)) + " (errno " + std::to_string(e) + ")";
}

std::filesystem::path FsPath(const std::string& utf8) { return std::filesystem::path(utf8); }
std::string Utf8Of(const std::filesystem::path& path) { return path.string(); }

std::string NativePath(const std::string& path) {
  std::string out = path;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string ExecutableFolder() {
  char buf[PATH_MAX];
  // /proc/self/exe names the running binary; readlink adds no terminating null, so the returned
  // length n is used. On failure the current folder "./" is given.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string p(buf, static_cast<size_t>(n));
  // Keeps the trailing slash: "/opt/app/bin" gives "/opt/app/".
  return p.substr(0, p.rfind('/') + 1);
}

bool PathExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(NativePath(path).c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t FileSize(const std::string& path) {
  struct stat st;
  if (::stat(NativePath(path).c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool CreateDirectories(const std::string& path) {
  std::string p = NativePath(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // Trailing slashes were trimmed above, keeping a lone "/", so only an empty path fails here.
  if (p.empty()) return false;
  if (IsDirectory(p)) return true;
  size_t slash = p.rfind('/');
  // Parents are created first; their result is not checked, as mkdir below fails anyway when a
  // parent is missing.
  if (slash != std::string::npos && slash > 0) CreateDirectories(p.substr(0, slash));
  // EEXIST with a directory counts as success, covering a creation by another process in between.
  return ::mkdir(p.c_str(), 0777) == 0 || (errno == EEXIST && IsDirectory(p));
}

bool RemoveTree(const std::string& path) {
  std::string p = NativePath(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  struct stat st;
  // A missing path counts as removed; lstat does not follow links, so a symlink to a folder is
  // unlinked, not entered.
  if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlink(p.c_str()) == 0;
  if (DIR* d = ::opendir(p.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
      RemoveTree(p + "/" + e->d_name);
    }
    ::closedir(d);
  }
  // Entry removals are not checked one by one; rmdir fails when anything is left, which gives the
  // result.
  return ::rmdir(p.c_str()) == 0;
}

bool RemoveFile(const std::string& path) { return ::unlink(NativePath(path).c_str()) == 0; }

bool CopyFileOver(const std::string& from, const std::string& to) {
  int in = ::open(NativePath(from).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(in);
    return false;
  }
  // The new file takes the source's permission bits; O_TRUNC overwrites an existing destination.
  int out = ::open(NativePath(to).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    ::close(in);
    return false;
  }
  // thread_local keeps the 64 KiB buffer off the stack and separate for each thread.
  static thread_local char buf[1 << 16];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      // Interrupted reads, like interrupted writes below, are retried.
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  return ok;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  std::string t = NativePath(to);
  // link + unlink refuses an existing destination atomically, as rename does on Windows.
  if (::link(NativePath(from).c_str(), t.c_str()) == 0) return ::unlink(NativePath(from).c_str()) == 0;
  if (errno == EEXIST) return false;
  // When linking fails for any reason but EEXIST, a plain rename is used when the destination does
  // not exist.
  if (PathExists(t)) return false;
  return ::rename(NativePath(from).c_str(), t.c_str()) == 0;
}

bool RenameReplace(const std::string& from, const std::string& to) {
  return ::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

void FindFiles(const std::string& folder, const std::string& pattern, bool recursive,
               std::vector<std::string>& out) {
  std::string base = folder;
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '/';
  DIR* d = ::opendir(NativePath(base).c_str());
  if (!d) return;
  std::vector<std::string> subfolders;
  while (dirent* e = ::readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    std::string full = base + e->d_name;
    struct stat st;
    // lstat lists a symlinked folder as a non-folder entry, matched against the pattern and never
    // entered.
    if (::lstat(NativePath(full).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (recursive) subfolders.push_back(full);
    } else if (WildcardMatch(pattern, e->d_name)) {
      out.push_back(full);
    }
  }
  ::closedir(d);
  // Subfolders are walked after the listing is closed, so at most one directory stream is open at
  // a time.
  for (const auto& sub : subfolders) FindFiles(sub, pattern, recursive, out);
}

FilePtr OpenFile(const std::string& path, const char* mode) {
  return FilePtr(std::fopen(NativePath(path).c_str(), mode));
}

bool SyncFile(std::FILE* f) { return ::fsync(::fileno(f)) == 0; }

}  // namespace platform
