// The interactive run: the update dialog with its shadow window.
#pragma once
#include <cstdint>
#include <string>

namespace ui {

// Shows the update dialog modally and returns when it has ended.
void RunInteractive(int32_t updateType, const std::string& folderName);

}  // namespace ui
