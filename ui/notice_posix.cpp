#include "ui/notice.h"

namespace ui {

// No window system to show the question on: the user is not asked, so nothing is done on
// their behalf.
int ShowNewVersionNotice(const std::string&, const std::string&, const std::string&) {
  return kNoticeLater;
}

}  // namespace ui
