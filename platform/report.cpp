/*
 * Serializes reports per window: a ReportGate registers a mutex for its window, and SendReport
 * holds it during delivery; windows without a gate get reports directly.
 */
#include <map>
#include <mutex>

#include "platform/report.h"

namespace platform {

namespace {

// Guards only the map, never a delivery, so a slow handler does not block lookups for other
// windows.
std::mutex gatesLock;
// Recursive: a handler that itself reports to its window on the same thread goes through.
std::map<WindowHandle, std::shared_ptr<std::recursive_mutex>> gates;

// The shared pointer keeps the mutex alive for a delivery holding it after its gate is erased.
std::shared_ptr<std::recursive_mutex> GateOf(WindowHandle window) {
  std::lock_guard<std::mutex> hold(gatesLock);
  auto found = gates.find(window);
  return found == gates.end() ? nullptr : found->second;
}

}  // namespace

ReportGate::ReportGate(WindowHandle window) : window_(window) {
  std::lock_guard<std::mutex> hold(gatesLock);
  // A second gate for the same window replaces the first one's mutex.
  gates[window_] = std::make_shared<std::recursive_mutex>();
}

ReportGate::~ReportGate() {
  std::lock_guard<std::mutex> hold(gatesLock);
  gates.erase(window_);
}

void SendReport(WindowHandle window, unsigned message, uintptr_t wParam, intptr_t lParam) {
  if (!window || !message) return;
  if (auto gate = GateOf(window)) {
    std::lock_guard<std::recursive_mutex> hold(*gate);
    DeliverReport(window, message, wParam, lParam);
  } else {
    DeliverReport(window, message, wParam, lParam);
  }
}

}  // namespace platform
