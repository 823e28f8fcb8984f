/*
 * Registers a window class and creates a message-only window that stores its Recorder in
 * GWLP_USERDATA. Messages at WM_USER and above are recorded, and all others go to DefWindowProcW.
 * Because sends come from the same thread, each report lands in reports before the send returns.
 */
#include "platform/windows_header.h"
#include "tests/service/recorder.h"

namespace service_test {
namespace {

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg >= WM_USER) {
    // The pointer is null until the constructor stores it, so messages sent during CreateWindowExW
    // are not recorded.
    auto* owner = reinterpret_cast<Recorder*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (owner) owner->reports.push_back({msg, static_cast<uintptr_t>(wParam), static_cast<intptr_t>(lParam)});
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

struct Recorder::Impl {
  HWND hwnd = nullptr;
};

Recorder::Recorder() : impl_(std::make_unique<Impl>()) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"UpdServiceTestRecorder";
  RegisterClassW(&wc);  // a second registration fails harmlessly
  impl_->hwnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  SetWindowLongPtrW(impl_->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Recorder::~Recorder() {
  if (impl_->hwnd) DestroyWindow(impl_->hwnd);
}

platform::WindowHandle Recorder::window() const { return impl_->hwnd; }

}  // namespace service_test
