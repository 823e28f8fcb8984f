/*
 * Builds the hexadecimal digest, the SHA-256 of a whole file and the SHA-256 of bytes in memory on
 * top of the platform's Hasher and HashFile.
 */
#include "platform/sha256.h"

#include "platform/md5.h"

namespace platform {

std::string Hasher::Final() {
  std::string raw = FinalBytes();
  return HexText(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

ErrorOr<std::string> Sha256OfFile(const std::string& path) {
  Hasher sha = Hasher::Sha256();
  Hasher* hashers[] = {&sha};
  UPD_TRY(HashFile(path, hashers));
  std::string digest = sha.Final();
  // An empty digest means the hashing failed after the file was read without error, so it is
  // reported as an Internal error rather than a FileSystem one.
  if (digest.empty()) return MakeError(ErrorCode::Internal, path + ": SHA-256 failed");
  return digest;
}

std::string Sha256Bytes(std::string_view bytes) {
  Hasher sha = Hasher::Sha256();
  sha.Update(bytes);
  return sha.FinalBytes();
}

}  // namespace platform
