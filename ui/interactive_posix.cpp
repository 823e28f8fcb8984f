#include <cstdio>

#include "ui/interactive.h"

namespace ui {

// The dialog is a Windows program; the Linux build offers the silent modes only.
void RunInteractive(int32_t, const std::string&) {
  std::fputs("Update: the interactive dialog needs the Windows build; use -silent -t:N -d:NAME\n", stderr);
}

}  // namespace ui
