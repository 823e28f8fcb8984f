// The new-version notice: a small modal question next to the taskbar, and where it goes.
#pragma once
#include <string>

namespace ui {

// End codes of the notice: "install now", and "next time" or the close button.
inline constexpr int kNoticeInstallNow = 6;  // IDYES
inline constexpr int kNoticeLater = 7;       // IDNO

// Shows the notice modally with the installed and the new version and the website address and
// returns its end code; callers treat every code other than kNoticeInstallNow alike.
// Windows: the dialog of template IDD_NOTICE (ui/resource_ids.h). Other systems have no window to show and nobody to
// ask, so the answer is always kNoticeLater: the user was not asked, nothing is done on
// their behalf (no download in notify mode 2, the client is not closed in mode 1).
int ShowNewVersionNotice(const std::string& currentVersion, const std::string& newVersion,
                         const std::string& website);

struct ScreenRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const ScreenRect&) const = default;
};

// Where a notice of the given size goes. With a taskbar along the bottom of the desktop it
// stands 5 pixels above the taskbar and 5 pixels inside the desktop's right side. With the
// taskbar on another side, or none (taskbar null), it stands 5 pixels inside the bottom right
// corner of the work area, so it is always on the visible screen.
ScreenRect PlaceNotice(int width, int height, const ScreenRect& desktop, const ScreenRect* taskbar,
                       const ScreenRect& workArea);

// True when the address may be handed to the shell: an http:// or https:// address without
// control characters or spaces. Anything else (a path, another scheme) could start a program.
bool IsWebAddress(const std::string& address);

}  // namespace ui
