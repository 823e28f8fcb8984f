#include "transfer/thread_base.h"

#include <system_error>

CThreadBase::CThreadBase() = default;

CThreadBase::~CThreadBase() {
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();
    else
      thread_.join();
  }
}

bool CThreadBase::Start() {
  if (started_) return false;
  bool autoFree = autoFree_;
  started_ = true;  // before the thread exists: an auto-free object may be gone right after
  try {
    std::thread t([this, autoFree] {
      Run();
      if (autoFree) delete this;
    });
    // An auto-free object may be gone as soon as the thread runs: keep nothing of it here.
    if (autoFree)
      t.detach();
    else
      thread_ = std::move(t);
  } catch (const std::system_error&) {
    started_ = false;
    return false;
  }
  return true;
}


void CThreadBase::Terminate() { stop_.store(true); }

void CThreadBase::SetAutoFree(bool autoFree) { autoFree_ = autoFree; }

bool CThreadBase::IsTerminated() const { return stop_.load(); }
