#include "platform/md5.h"

#include "platform/handle.h"
#include "platform/wide.h"
#include "platform/windows_header.h"

#include <bcrypt.h>

#include <vector>

namespace {

constexpr DWORD kBlock = 256 << 10;

struct AlgTraits {
  using Type = BCRYPT_ALG_HANDLE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { BCryptCloseAlgorithmProvider(h, 0); }
};
struct HashTraits {
  using Type = BCRYPT_HASH_HANDLE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { BCryptDestroyHash(h); }
};
using AlgHandle = platform::ScopedHandle<AlgTraits>;
using HashHandle = platform::ScopedHandle<HashTraits>;

bool Ok(NTSTATUS s) { return s >= 0; }

}  // namespace

bool CMD5::GetFileMD5(const std::string& path, std::string& digest) {
  digest.clear();
  // Others may read, write or rename the file meanwhile: an installed file can be in use.
  platform::FileHandle file(CreateFileW(platform::Widen(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return false;
  // Opening the provider is costly and its handle may serve several threads: open it once.
  static const AlgHandle alg = [] {
    AlgHandle h;
    if (!Ok(BCryptOpenAlgorithmProvider(h.receive(), BCRYPT_MD5_ALGORITHM, nullptr, 0))) h.reset();
    return h;
  }();
  if (!alg) return false;
  HashHandle hash;
  if (!Ok(BCryptCreateHash(alg.get(), hash.receive(), nullptr, 0, nullptr, 0, 0))) return false;
  // One buffer per thread: digests run on several threads at once during a comparison.
  thread_local std::vector<unsigned char> buf(kBlock);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buf.data(), kBlock, &got, nullptr)) return false;
    if (got == 0) break;
    if (!Ok(BCryptHashData(hash.get(), buf.data(), got, 0))) return false;
  }
  unsigned char md[16];
  if (!Ok(BCryptFinishHash(hash.get(), md, sizeof md, 0))) return false;
  digest = platform::HexText(md, 16);
  return true;
}
