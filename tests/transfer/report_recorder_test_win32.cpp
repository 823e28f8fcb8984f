// The Windows receiver of reports: a message-only window on a thread of its own that pumps
// messages, so SendMessageW from the worker blocks until the window procedure has returned.
#include <thread>

#include "platform/windows_header.h"
#include "tests/transfer/report_recorder.h"

namespace transfer_test {

namespace {

const wchar_t kClass[] = L"UpdTestReportRecorder";

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == platform::kReportMessage) {
    auto* owner = reinterpret_cast<ReportRecorder*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (owner) owner->Record(static_cast<uintptr_t>(wParam), static_cast<intptr_t>(lParam));
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

struct ReportRecorder::Impl {
  std::thread pump;
  HWND hwnd = nullptr;
  DWORD threadId = 0;
  Signal ready;
};

ReportRecorder::ReportRecorder() : impl_(std::make_unique<Impl>()) {
  Impl* impl = impl_.get();
  impl->pump = std::thread([this, impl] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);  // fails harmlessly when a previous recorder registered it
    impl->threadId = GetCurrentThreadId();
    impl->hwnd = CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (impl->hwnd) SetWindowLongPtrW(impl->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    impl->ready.Set();
    if (!impl->hwnd) return;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyWindow(impl->hwnd);
  });
  impl->ready.Wait(std::chrono::seconds(10));
}

ReportRecorder::~ReportRecorder() {
  if (impl_->hwnd) PostThreadMessageW(impl_->threadId, WM_QUIT, 0, 0);
  impl_->pump.join();
}

platform::WindowHandle ReportRecorder::window() const { return impl_->hwnd; }

}  // namespace transfer_test
