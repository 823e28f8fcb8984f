// File-system seam. Paths are UTF-8 texts with "\" between folder names, as the rest of the
// program forms them; the POSIX build maps every "\" to "/" where the file system is touched.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A UTF-8 path as std::filesystem takes it, and back (the wide form on Windows).
std::filesystem::path FsPath(const std::string& utf8);
std::string Utf8Of(const std::filesystem::path& path);

// The path as the OS wants it: "\" becomes "/" on POSIX; unchanged on Windows.
std::string NativePath(const std::string& path);

// Folder of the running executable, ending in the separator ("\" on Windows, "/" on POSIX).
std::string ExecutableFolder();

bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
// Size in bytes, or -1 when the file cannot be examined.
int64_t FileSize(const std::string& path);

// Creates the folder and every missing folder above it; true when it exists afterwards.
bool CreateDirectories(const std::string& path);
// Removes the folder with everything in it; true when nothing is left.
bool RemoveTree(const std::string& path);
bool RemoveFile(const std::string& path);
// Copies, overwriting an existing destination (CopyFile with bFailIfExists FALSE).
bool CopyFileOver(const std::string& from, const std::string& to);
// Renames; fails when the destination exists (the C runtime's rename on Windows).
bool RenameNoReplace(const std::string& from, const std::string& to);
// Renames over an existing destination in one step (the last step of an atomic write).
bool RenameReplace(const std::string& from, const std::string& to);

// Full paths of the files below folder whose names match a Windows wildcard pattern
// ("*" and "?", letter case ignored), appended to out; recursive reaches into subfolders.
void FindFiles(const std::string& folder, const std::string& pattern, bool recursive,
               std::vector<std::string>& out);

// Windows wildcard match of a single name, ignoring ASCII letter case.
bool WildcardMatch(const std::string& pattern, const std::string& name);

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// fopen with a UTF-8 path (and "\" mapped on POSIX).
FilePtr OpenFile(const std::string& path, const char* mode);

// Flushes a written file's data to the disk.
bool SyncFile(std::FILE* f);

// Reads a whole (small) file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out);

// Writes bytes to a temporary file beside path, flushes it to disk and renames it over path,
// so path holds either its old or its new content, never a part.
bool WriteFileAtomic(const std::string& path, const std::string& bytes);

// The OS's text for the last failed file-system call (errno or GetLastError), with its number.
std::string LastErrorText();

// A name for a temporary file beside path that no other process of this machine picks.
std::string TempPathBeside(const std::string& path);

}  // namespace platform
