// Collects the reports of a transfer made on the same thread: natively a ReportSink, on Windows
// a message-only window (SendMessageW from its own thread calls the window procedure directly).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/report.h"

namespace service_test {

struct Report {
  unsigned message;
  uintptr_t wParam;
  intptr_t lParam;
};

class Recorder {
 public:
  Recorder();
  ~Recorder();
  platform::WindowHandle window() const;
  std::vector<Report> reports;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace service_test
