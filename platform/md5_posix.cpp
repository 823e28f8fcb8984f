#include "platform/md5.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/fs.h"

namespace {

// Large blocks keep the digest, not the system calls, the cost of a big file.
constexpr size_t kBlock = 256 << 10;

struct CtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool CMD5::GetFileMD5(const std::string& path, std::string& digest) {
  digest.clear();
  Fd f{::open(platform::NativePath(path).c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return false;
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(f.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return false;
  // One buffer per thread: digests run on several threads at once during a comparison.
  thread_local std::vector<unsigned char> buf(kBlock);
  for (;;) {
    ssize_t n = ::read(f.fd, buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;  // a folder, or an I/O error
    }
    if (EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(n)) != 1) return false;
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1 || len != 16) return false;
  digest = platform::HexText(md, 16);
  return true;
}
