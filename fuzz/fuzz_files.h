// A private folder for one fuzzing process and a quick file writer.
#pragma once
#include <stdlib.h>

#include <cstdio>
#include <string>

namespace fuzz {

// Created once per process under TMPDIR (or /tmp); left for the OS to clean like any temp file.
inline const std::string& Folder() {
  static const std::string folder = [] {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/updfuzz-XXXXXX";
    char* made = mkdtemp(tmpl.data());
    return made ? std::string(made) + "/" : std::string("./");
  }();
  return folder;
}

inline void Write(const std::string& path, const void* data, size_t size) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

}  // namespace fuzz
