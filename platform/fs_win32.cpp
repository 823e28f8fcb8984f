/*
 * Implements the file-system functions with wide-character Win32 calls: each UTF-8 path is widened
 * at the call and names from the system are narrowed back. Paths pass through unchanged, with "\"
 * and "/" both accepted. Folder walks leave junctions and folder links unentered, and the
 * replacing rename asks for write-through so the move reaches the disk.
 */
#include "platform/fs.h"

#include <io.h>
#include <cerrno>
#include <cstring>
#include <shlwapi.h>

#include "platform/handle.h"
#include "platform/wide.h"
#include "platform/windows_header.h"

namespace platform {

std::string LastErrorText() {
  DWORD code = GetLastError();
  // A zero code carries no text, so the errno text is given instead, as the C runtime calls
  // _wfopen and _wrename set errno.
  if (code == 0) {
    int e = errno;
    return std::string(std::strerror(e)) + " (errno " + std::to_string(e) + ")";
  }
  return SystemErrorText(code);
}

std::string NativePath(const std::string& path) { return path; }

std::filesystem::path FsPath(const std::string& utf8) { return std::filesystem::path(Widen(utf8)); }
std::string Utf8Of(const std::filesystem::path& path) { return Narrow(path.wstring()); }

std::string ExecutableFolder() {
  // 32768 wide characters covers the longest path Windows allows.
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  buf.resize(n);
  std::string p = Narrow(buf);
  return p.substr(0, p.find_last_of("\\/") + 1);
}

bool PathExists(const std::string& path) {
  return !path.empty() && PathFileExistsW(Widen(path).c_str()) != FALSE;
}

bool IsDirectory(const std::string& path) {
  return !path.empty() && PathIsDirectoryW(Widen(path).c_str()) != FALSE;
}

int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  // The size comes in two 32-bit halves; e.g. high 1 and low 0 give 4294967296.
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool CreateDirectories(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  if (p.empty()) return false;
  if (IsDirectory(p)) return true;
  size_t slash = p.find_last_of("\\/");
  // Stop at a drive root ("C:") or a share root.
  if (slash != std::string::npos && slash > 0 && p[slash - 1] != ':') CreateDirectories(p.substr(0, slash));
  // ERROR_ALREADY_EXISTS counts as success, covering a creation in between.
  return CreateDirectoryW(Widen(p).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool RemoveTree(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  DWORD attr = GetFileAttributesW(Widen(p).c_str());
  // A path whose attributes cannot be read is taken as already gone.
  if (attr == INVALID_FILE_ATTRIBUTES) return true;
  if (!(attr & FILE_ATTRIBUTE_DIRECTORY)) {
    // Clearing the attributes first lets a read-only file be deleted.
    SetFileAttributesW(Widen(p).c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(Widen(p).c_str()) != FALSE;
  }
  // A junction or folder link: remove the link only. Going through it would delete the files
  // of the folder it points to, which may lie anywhere.
  if (attr & FILE_ATTRIBUTE_REPARSE_POINT) return RemoveDirectoryW(Widen(p).c_str()) != FALSE;
  WIN32_FIND_DATAW fd;
  FindHandle find(FindFirstFileW(Widen(p + "\\*").c_str(), &fd));
  if (find) {
    do {
      std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      RemoveTree(p + "\\" + Narrow(name));
    } while (FindNextFileW(find.get(), &fd));
  }
  // The search is closed before RemoveDirectoryW so no handle of this function stays open on the
  // folder.
  find.reset();
  return RemoveDirectoryW(Widen(p).c_str()) != FALSE;
}

bool RemoveFile(const std::string& path) { return DeleteFileW(Widen(path).c_str()) != FALSE; }

bool CopyFileOver(const std::string& from, const std::string& to) {
  return CopyFileW(Widen(from).c_str(), Widen(to).c_str(), FALSE) != FALSE;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  // _wrename fails when the destination exists, which gives the no-replace rule.
  return _wrename(Widen(from).c_str(), Widen(to).c_str()) == 0;
}

bool RenameReplace(const std::string& from, const std::string& to) {
  return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

void FindFiles(const std::string& folder, const std::string& pattern, bool recursive,
               std::vector<std::string>& out) {
  std::string base = folder;
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  std::vector<std::string> subfolders;
  WIN32_FIND_DATAW fd;
  FindHandle find(FindFirstFileW(Widen(base + "*").c_str(), &fd));
  if (!find) return;
  do {
    std::wstring wname = fd.cFileName;
    if (wname == L"." || wname == L"..") continue;
    std::string name = Narrow(wname);
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Junctions and folder links are not entered, as in RemoveTree.
      if (recursive && !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) subfolders.push_back(base + name);
    } else if (WildcardMatch(pattern, name)) {
      out.push_back(base + name);
    }
  } while (FindNextFileW(find.get(), &fd));
  find.reset();
  for (const auto& sub : subfolders) FindFiles(sub, pattern, recursive, out);
}

FilePtr OpenFile(const std::string& path, const char* mode) {
  // Each mode character is widened by value, which holds for the ASCII letters of fopen modes.
  std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
  return FilePtr(_wfopen(Widen(path).c_str(), wmode.c_str()));
}

bool SyncFile(std::FILE* f) {
  // Maps the C runtime descriptor to its OS handle so FlushFileBuffers can write the data to disk.
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  return h != INVALID_HANDLE_VALUE && FlushFileBuffers(h) != FALSE;
}

}  // namespace platform
