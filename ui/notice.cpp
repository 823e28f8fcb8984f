/*
 * Places the new-version notice in the screen's bottom right, 5 pixels above a taskbar along the
 * bottom or inside the work area, and tells whether a string is an http(s) address fit to open.
 */
#include "ui/notice.h"

namespace ui {
namespace {

constexpr int kMargin = 5;

bool LiesAlongBottom(const ScreenRect& bar, const ScreenRect& desktop) {
  if (bar.Width() <= 0 || bar.Height() <= 0) return false;
  // A horizontal bar whose top is below the desktop's top and that reaches its bottom edge
  // (an auto-hidden bar reaches past it).
  return bar.Width() >= bar.Height() && bar.top > desktop.top && bar.bottom >= desktop.bottom;
}

}  // namespace

ScreenRect PlaceNotice(int width, int height, const ScreenRect& desktop, const ScreenRect* taskbar,
                       const ScreenRect& workArea) {
  ScreenRect r;
  if (taskbar && LiesAlongBottom(*taskbar, desktop)) {
    r.right = desktop.right - desktop.left - kMargin;
    r.bottom = taskbar->top - kMargin;
  } else {
    r.right = workArea.right - kMargin;
    r.bottom = workArea.bottom - kMargin;
  }
  r.left = r.right - width;
  r.top = r.bottom - height;
  return r;
}

bool IsWebAddress(const std::string& address) {
  auto startsWith = [&](const char* prefix) {
    std::string p = prefix;
    if (address.size() <= p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i) {
      char c = address[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != p[i]) return false;
    }
    return true;
  };
  if (!startsWith("http://") && !startsWith("https://")) return false;
  // Spaces, control characters, DEL and double quotes anywhere in the string reject it.
  for (unsigned char c : address)
    if (c <= 0x20 || c == 0x7f || c == '"') return false;
  return true;
}

}  // namespace ui
