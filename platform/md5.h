// MD5 digests of files, from the platform's crypto through platform::Hasher (platform/sha256.h).
#pragma once
#include <string>

class CMD5 {
 public:
  // The file's digest as 32 lower-case hexadecimal digits; false and an empty text when the
  // file cannot be read. The file is streamed, never read whole.
  bool GetFileMD5(const std::string& path, std::string& digest);
};

namespace platform {

// Lower-case hexadecimal text of a digest's bytes.
std::string HexText(const unsigned char* bytes, size_t count);

}  // namespace platform
