/*
 * Delivers a report by calling Report on the ReportSink that the handle points at; a null handle
 * or a zero message is dropped.
 */
#include "platform/report.h"

namespace platform {

void DeliverReport(WindowHandle window, unsigned message, uintptr_t wParam, intptr_t lParam) {
  if (!window || !message) return;
  static_cast<ReportSink*>(window)->Report(message, wParam, lParam);
}

}  // namespace platform
