/*
 * Implements Hasher and HashFile with CNG. Algorithm providers are opened once per process and
 * shared. Each Hasher owns a CNG hash object, the digest length to expect and a failure flag that
 * stays set once raised. Update feeds data in chunks CNG accepts, FinalBytes takes the state away
 * and finishes into a buffer of that length, and HashFile reads the file in 256 KiB blocks and
 * feeds each block to every hasher.
 */
#include "platform/sha256.h"

#include "platform/handle.h"
#include "platform/wide.h"
#include "platform/windows_header.h"

#include <bcrypt.h>

#include <algorithm>
#include <vector>

namespace platform {
namespace {

constexpr DWORD kBlock = 256 << 10;


// A success status is zero or positive; error statuses have the top bit set and so read as
// negative.
bool Ok(NTSTATUS s) { return s >= 0; }

// Opening a provider is costly and its handle may serve several threads: one per algorithm.
BCRYPT_ALG_HANDLE Provider(bool sha256) {
  auto open = [](const wchar_t* id) {
    BCryptAlg h;
    if (!Ok(BCryptOpenAlgorithmProvider(h.receive(), id, nullptr, 0))) h.reset();
    return h;
  };
  if (sha256) {
    // Initialised once, on first use, even with several threads calling; a failed open stays a
    // null handle for the rest of the process, and every later hasher of that kind starts out
    // failed.
    static const BCryptAlg h = open(BCRYPT_SHA256_ALGORITHM);
    return h.get();
  }
  static const BCryptAlg h = open(BCRYPT_MD5_ALGORITHM);
  return h.get();
}

std::string LastErrorText() { return "Windows error " + std::to_string(GetLastError()); }

}  // namespace

struct Hasher::State {
  BCryptHash hash;
  DWORD length = 0;
  bool failed = false;
};

namespace {

std::unique_ptr<Hasher::State> NewState(bool sha256, DWORD length) {
  auto s = std::make_unique<Hasher::State>();
  s->length = length;
  BCRYPT_ALG_HANDLE alg = Provider(sha256);
  s->failed = !alg || !Ok(BCryptCreateHash(alg, s->hash.receive(), nullptr, 0, nullptr, 0, 0));
  return s;
}

}  // namespace

Hasher::Hasher(std::unique_ptr<State> state) : state_(std::move(state)) {}
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;
Hasher::~Hasher() = default;

Hasher Hasher::Sha256() { return Hasher(NewState(true, 32)); }
Hasher Hasher::Md5() { return Hasher(NewState(false, 16)); }

void Hasher::Update(const void* data, size_t size) {
  if (!state_ || state_->failed) return;
  auto* p = static_cast<unsigned char*>(const_cast<void*>(data));
  // BCryptHashData takes at most a ULONG at a time.
  while (size > 0) {
    // Chunks of at most 1 << 30 bytes: 3 GiB of data becomes three calls of 1 GiB each, and a size
    // of zero makes no call at all.
    ULONG n = static_cast<ULONG>(std::min<size_t>(size, 1u << 30));
    if (!Ok(BCryptHashData(state_->hash.get(), p, n, 0))) {
      state_->failed = true;
      return;
    }
    p += n;
    size -= n;
  }
}

std::string Hasher::FinalBytes() {
  if (!state_) return "";
  std::unique_ptr<State> s = std::move(state_);
  // Sized from the length the factory gave, 32 for SHA-256 or 16 for MD5, which is the output size
  // passed to BCryptFinishHash.
  std::string md(s->length, '\0');
  if (s->failed || !Ok(BCryptFinishHash(s->hash.get(), reinterpret_cast<PUCHAR>(md.data()), s->length, 0))) return "";
  return md;
}

Status HashFile(const std::string& path, std::span<Hasher* const> hashers) {
  FileHandle file(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return MakeError(ErrorCode::FileSystem, path + ": " + LastErrorText());
  // One buffer per thread: digests run on several threads at once during a comparison.
  thread_local std::vector<unsigned char> buf(kBlock);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buf.data(), kBlock, &got, nullptr))
      return MakeError(ErrorCode::FileSystem, path + ": " + LastErrorText());
    if (got == 0) break;
    for (Hasher* h : hashers) h->Update(buf.data(), got);
  }
  return Status::Ok();
}

}  // namespace platform
