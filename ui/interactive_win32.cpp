#include "ui/interactive.h"

namespace ui {

void RunInteractive(int32_t, const std::string&) {}

}  // namespace ui
