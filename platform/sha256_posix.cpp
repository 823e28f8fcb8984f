/*
 * Implements Hasher and HashFile with libcrypto's EVP digests and POSIX reads. Each Hasher owns a
 * State holding an EVP context and a failure flag that, once set, stays set. Sha256 and Md5 create
 * the state, Update feeds bytes, and FinalBytes takes the state away, so a hasher yields one
 * digest. HashFile opens the file, reads it in 256 KiB blocks into a per-thread buffer and passes
 * each block to every hasher in turn.
 */
#include "platform/sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/fs.h"

namespace platform {

struct Hasher::State {
  EVP_MD_CTX* ctx = nullptr;
  bool failed = false;
  ~State() { EVP_MD_CTX_free(ctx); }
};

namespace {

// Large blocks keep the digest, not the system calls, the cost of a big file.
constexpr size_t kBlock = 256 << 10;

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::unique_ptr<Hasher::State> NewState(const EVP_MD* md) {
  auto s = std::make_unique<Hasher::State>();
  s->ctx = EVP_MD_CTX_new();
  // A failed allocation or init is recorded, not returned, so a Hasher always exists; its Updates
  // are then skipped and FinalBytes gives "".
  s->failed = !s->ctx || EVP_DigestInit_ex(s->ctx, md, nullptr) != 1;
  return s;
}

}  // namespace

Hasher::Hasher(std::unique_ptr<State> state) : state_(std::move(state)) {}
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;
Hasher::~Hasher() = default;

Hasher Hasher::Sha256() { return Hasher(NewState(EVP_sha256())); }
Hasher Hasher::Md5() { return Hasher(NewState(EVP_md5())); }

void Hasher::Update(const void* data, size_t size) {
  if (!state_ || state_->failed || size == 0) return;
  if (EVP_DigestUpdate(state_->ctx, data, size) != 1) state_->failed = true;
}

std::string Hasher::FinalBytes() {
  if (!state_) return "";
  // Moving the state out ends the hasher, and the context is freed when this function returns, on
  // success or failure.
  std::unique_ptr<State> s = std::move(state_);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  if (s->failed || EVP_DigestFinal_ex(s->ctx, md, &len) != 1) return "";
  return std::string(reinterpret_cast<char*>(md), len);
}

Status HashFile(const std::string& path, std::span<Hasher* const> hashers) {
  Fd f{::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return MakeError(ErrorCode::FileSystem, path + ": " + std::strerror(errno));
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(f.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  // One buffer per thread: digests run on several threads at once during a comparison.
  thread_local std::vector<unsigned char> buf(kBlock);
  for (;;) {
    ssize_t n = ::read(f.fd, buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return MakeError(ErrorCode::FileSystem, path + ": " + std::strerror(errno));  // a folder, or an I/O error
    }
    // Every hasher sees the same block in the same order, so one read of the file serves SHA-256
    // and MD5 alike.
    for (Hasher* h : hashers) h->Update(buf.data(), static_cast<size_t>(n));
  }
  return Status::Ok();
}

}  // namespace platform
