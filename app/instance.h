// The single-instance guard: one updater per logon session.
#pragma once
#include <memory>
#include <string>

namespace app {

inline constexpr const char* kInstanceMutexName = "WIN32.DRUVUpdateWizard.Instance.Once";

class InstanceGuard {
 public:
  InstanceGuard();
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // Takes the named guard; false only when another updater already holds it.
  // A guard that cannot be made at all counts as taken, so the run goes on.
  bool Acquire(const std::string& name);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace app
