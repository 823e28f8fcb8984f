/*
 * Delivers a report as a window message sent with SendMessageW, which returns only after the
 * window procedure has handled it.
 */
#include "platform/report.h"
#include "platform/windows_header.h"

namespace platform {

void DeliverReport(WindowHandle window, unsigned message, uintptr_t wParam, intptr_t lParam) {
  if (!window || !message) return;
  SendMessageW(static_cast<HWND>(window), message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

}  // namespace platform
