// Where the new-version notice goes, and which website addresses it may open.
#include <gtest/gtest.h>

#include "ui/notice.h"

namespace {

using ui::ScreenRect;

// One placement scenario: the taskbar rectangle, used only when hasTaskbar is true, the work area,
// and the expected top-left corner of a 300 by 180 notice on a 1920 by 1080 desktop.
struct PlaceCase {
  const char* name;
  bool hasTaskbar;
  ScreenRect taskbar;
  ScreenRect workArea;
  int left, top;
};

// Each expected corner sits 5 pixels in from an edge. For example, with a bottom taskbar whose top
// is 1040, top is 1040 - 180 - 5 = 855 and left is 1920 - 300 - 5 = 1615. A taskbar on the top or
// left, an empty one or none leaves the notice in the work area's corner, at 1080 - 185 = 895. A
// right taskbar gives 1860 - 305 = 1555.
TEST(NoticePlacement, StandsAboveBottomTaskbarOrInWorkAreaCorner) {
  const ScreenRect desktop{0, 0, 1920, 1080};
  const PlaceCase cases[] = {
      {"bottom", true, {0, 1040, 1920, 1080}, {0, 0, 1920, 1040}, 1615, 855},
      {"bottom auto-hidden", true, {0, 1078, 1920, 1118}, {0, 0, 1920, 1080}, 1615, 893},
      {"top", true, {0, 0, 1920, 40}, {0, 40, 1920, 1080}, 1615, 895},
      {"left", true, {0, 0, 60, 1080}, {60, 0, 1920, 1080}, 1615, 895},
      {"right", true, {1860, 0, 1920, 1080}, {0, 0, 1860, 1080}, 1555, 895},
      {"empty rectangle", true, {0, 0, 0, 0}, {0, 0, 1920, 1080}, 1615, 895},
      {"missing", false, {}, {0, 0, 1920, 1080}, 1615, 895},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The missing case passes a null taskbar pointer, so PlaceNotice is also tested without any
    // taskbar rectangle.
    ScreenRect r = ui::PlaceNotice(300, 180, desktop, c.hasTaskbar ? &c.taskbar : nullptr, c.workArea);
    EXPECT_EQ(r, (ScreenRect{c.left, c.top, c.left + 300, c.top + 180}));
  }
}

// The scheme is matched regardless of case, while a bare scheme, local paths, file: and
// javascript: addresses, spaces and quotes are all refused.
TEST(NoticeLink, OnlyWebAddressesAreOpened) {
  struct {
    const char* address;
    bool ok;
  } cases[] = {
      {"http://www.example.com/", true},
      {"HTTPS://example.com/a?b=1", true},
      {"", false},
      {"http://", false},
      {"C:\\Windows\\system32\\calc.exe", false},
      {"file:///C:/x.exe", false},
      {"javascript:alert(1)", false},
      {"http://a b", false},
      {"http://a\"b", false},
  };
  // The address is streamed so that a failure names the case.
  for (const auto& c : cases) EXPECT_EQ(ui::IsWebAddress(c.address), c.ok) << c.address;
}

}  // namespace
