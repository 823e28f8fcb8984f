#include "app/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace app {

// POSIX has no named mutex; an advisory lock on a per-user file in the runtime folder does
// the same job and goes away with the process.
struct InstanceGuard::State {
  int fd = -1;
  ~State() {
    if (fd >= 0) ::close(fd);
  }
};

InstanceGuard::InstanceGuard() : state_(std::make_unique<State>()) {}
InstanceGuard::~InstanceGuard() = default;

bool InstanceGuard::Acquire(const std::string& name) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/" + name + "." + std::to_string(::getuid()) + ".lock";
  state_->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (state_->fd < 0) return true;
  if (::flock(state_->fd, LOCK_EX | LOCK_NB) == 0) return true;
  return errno != EWOULDBLOCK;
}

}  // namespace app
