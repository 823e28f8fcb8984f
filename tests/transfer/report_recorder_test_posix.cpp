// The native receiver of reports: a ReportSink called on the sending thread.
#include "tests/transfer/report_recorder.h"

namespace transfer_test {

struct ReportRecorder::Impl : platform::ReportSink {
  explicit Impl(ReportRecorder* owner) : owner(owner) {}
  void Report(unsigned message, uintptr_t wParam, intptr_t lParam) override {
    if (message == platform::kReportMessage) owner->Record(wParam, lParam);
  }
  ReportRecorder* owner;
};

ReportRecorder::ReportRecorder() : impl_(std::make_unique<Impl>(this)) {}
ReportRecorder::~ReportRecorder() = default;

platform::WindowHandle ReportRecorder::window() const { return static_cast<platform::ReportSink*>(impl_.get()); }

}  // namespace transfer_test
