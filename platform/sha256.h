// Incremental digests (SHA-256 and MD5) from the platform's crypto: CNG on Windows, libcrypto on
// Linux. A copy can feed the bytes it writes to one or more hashers and so learn the digests of
// what it wrote without reading the file again.
#pragma once
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

class Hasher {
 public:
  static Hasher Sha256();
  static Hasher Md5();

  Hasher(Hasher&&) noexcept;
  Hasher& operator=(Hasher&&) noexcept;
  ~Hasher();

  void Update(const void* data, size_t size);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }

  // The digest as lower-case hexadecimal digits (64 for SHA-256, 32 for MD5). It ends the
  // hasher: a later Update is ignored and a later Final gives "". "" too when the platform's
  // hashing failed, which no digest read from a description can equal.
  std::string Final();
  // The same digest as its raw bytes (32 or 16), or "" as above.
  std::string FinalBytes();

  struct State;  // the platform's hash object

 private:
  explicit Hasher(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Reads the file once, in large blocks, and feeds every block to each hasher. Others may read,
// write or rename the file meanwhile (an installed file may be in use). A FileSystem error
// naming the file when it cannot be opened or read (a folder, a missing file).
Status HashFile(const std::string& path, std::span<Hasher* const> hashers);

// The file's SHA-256 as 64 lower-case hexadecimal digits.
ErrorOr<std::string> Sha256OfFile(const std::string& path);

// SHA-256 of a byte string in memory, as raw bytes (32) or "" on a platform failure.
std::string Sha256Bytes(std::string_view bytes);

}  // namespace platform
