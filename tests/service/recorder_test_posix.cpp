/*
 * A ReportSink whose Report call appends each message to the owning Recorder's reports. window()
 * hands out that sink as the WindowHandle that transfers report to.
 */
#include "tests/service/recorder.h"

namespace service_test {

struct Recorder::Impl : platform::ReportSink {
  Recorder* owner;
  void Report(unsigned message, uintptr_t wParam, intptr_t lParam) override {
    owner->reports.push_back({message, wParam, lParam});
  }
};

// The back pointer is set once the Impl exists, because the sink needs it before any report
// arrives.
Recorder::Recorder() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }
Recorder::~Recorder() = default;
platform::WindowHandle Recorder::window() const { return static_cast<platform::ReportSink*>(impl_.get()); }

}  // namespace service_test
