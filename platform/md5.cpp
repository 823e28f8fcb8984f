/*
 * Computes a file's MD5 through platform::Hasher and turns a digest's bytes into lower-case
 * hexadecimal text.
 */
#include "platform/md5.h"

#include "platform/sha256.h"

bool CMD5::GetFileMD5(const std::string& path, std::string& digest) {
  platform::Hasher md5 = platform::Hasher::Md5();
  platform::Hasher* hashers[] = {&md5};
  // A failed read leaves the digest empty, so the result simply reports whether text came back.
  digest = platform::HashFile(path, hashers).ok() ? md5.Final() : "";
  return !digest.empty();
}

namespace platform {

std::string HexText(const unsigned char* bytes, size_t count) {
  static const char hex[] = "0123456789abcdef";
  std::string text(2 * count, '0');
  for (size_t i = 0; i < count; ++i) {
    // High nibble first: the byte 0xA5 gives "a" then "5".
    text[2 * i] = hex[bytes[i] >> 4];
    text[2 * i + 1] = hex[bytes[i] & 15];
  }
  return text;
}

}  // namespace platform
