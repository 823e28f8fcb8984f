// Progress and failure reports of a transfer. On Windows a report is a window message sent to a
// window; on POSIX the "window" is a ReportSink, so the same code paths run and are tested there.
#pragma once
#include <cstdint>
#include <memory>

namespace platform {

using WindowHandle = void*;  // an HWND on Windows, a ReportSink* on POSIX

inline constexpr unsigned kUserMessage = 0x0400;                // WM_USER
inline constexpr unsigned kReportMessage = kUserMessage + 602;  // reports of a download
inline constexpr unsigned kTrayMessage = kUserMessage + 601;    // the tray icon's callback
inline constexpr unsigned kCheckDoneMessage = kUserMessage + 603;    // the dialog's check has ended
inline constexpr unsigned kInstallDoneMessage = kUserMessage + 604;  // the dialog's installation has ended

struct ReportSink {
  virtual ~ReportSink() = default;
  virtual void Report(unsigned message, uintptr_t wParam, intptr_t lParam) = 0;
};

// Delivers a report and returns once it has been handled (SendMessageW on Windows).
// Nothing happens for a null window or message 0.
void SendReport(WindowHandle window, unsigned message, uintptr_t wParam, intptr_t lParam);

// While it lives, reports sent to its window from several threads are delivered one at a time:
// a window's handler (a message box on a failure, say) never sees a second report of the same
// download before it has returned from the first. For the lanes of one download.
class ReportGate {
 public:
  explicit ReportGate(WindowHandle window);
  ~ReportGate();
  ReportGate(const ReportGate&) = delete;
  ReportGate& operator=(const ReportGate&) = delete;

 private:
  WindowHandle window_;
};

// Delivers without a gate: SendMessageW, or the ReportSink (report_posix.cpp, report_win32.cpp).
void DeliverReport(WindowHandle window, unsigned message, uintptr_t wParam, intptr_t lParam);

}  // namespace platform
