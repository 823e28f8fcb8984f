#include <cstdio>

#include "ui/interactive.h"

namespace ui {

// The dialog is a Windows program; the Linux build offers the silent modes only.
std::string RunInteractive(update::RunEnvironment) {
  std::fputs("Update: the interactive dialog needs the Windows build; use -silent -t:N -d:NAME\n", stderr);
  return "no dialog on this system";
}

}  // namespace ui
