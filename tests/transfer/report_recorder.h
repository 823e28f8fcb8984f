// Receives the reports of a download the way the update dialog does: natively a ReportSink, on
// Windows a real (message-only) window whose thread pumps messages.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/report.h"

namespace transfer_test {

struct Report {
  uintptr_t wParam;
  intptr_t lParam;
  bool IsCompletion() const { return lParam != -1 && static_cast<intptr_t>(wParam) == lParam; }
  bool IsFailure() const { return wParam == 0 && lParam == -1; }
};

class ReportRecorder {
 public:
  ReportRecorder();
  ~ReportRecorder();
  ReportRecorder(const ReportRecorder&) = delete;
  ReportRecorder& operator=(const ReportRecorder&) = delete;

  platform::WindowHandle window() const;

  // Runs on the receiving thread for each report, while the sender waits (as a dialog's handler).
  void OnReport(std::function<void(const Report&)> handler) {
    std::lock_guard<std::mutex> hold(lock_);
    handler_ = std::move(handler);
  }

  std::vector<Report> reports() {
    std::lock_guard<std::mutex> hold(lock_);
    return reports_;
  }

  // Called by the platform part for every WM_USER + 602 that arrives.
  void Record(uintptr_t wParam, intptr_t lParam) {
    std::function<void(const Report&)> handler;
    {
      std::lock_guard<std::mutex> hold(lock_);
      reports_.push_back({wParam, lParam});
      handler = handler_;
    }
    if (handler) handler({wParam, lParam});
  }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::mutex lock_;
  std::vector<Report> reports_;
  std::function<void(const Report&)> handler_;
};

// Set once, waited for with a bound.
class Signal {
 public:
  void Set() {
    std::lock_guard<std::mutex> hold(lock_);
    set_ = true;
    cv_.notify_all();
  }
  bool Wait(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> hold(lock_);
    return cv_.wait_for(hold, limit, [&] { return set_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  bool set_ = false;
};

}  // namespace transfer_test
