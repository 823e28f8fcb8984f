/*
 * Backs the single-instance guard with a named mutex held until the guard is destroyed; a second
 * creation of that name reports it already exists.
 */
#include "app/instance.h"

#include "platform/handle.h"
#include "platform/wide.h"

namespace app {

struct InstanceGuard::State {
  platform::Handle mutex;
};

InstanceGuard::InstanceGuard() : state_(std::make_unique<State>()) {}
InstanceGuard::~InstanceGuard() = default;

bool InstanceGuard::Acquire(const std::string& name) {
  state_->mutex.reset(CreateMutexW(nullptr, TRUE, platform::Widen(name).c_str()));
  return GetLastError() != ERROR_ALREADY_EXISTS;
}

}  // namespace app
