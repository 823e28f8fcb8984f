// The interactive run: the update dialog with its shadow window.
#pragma once
#include <string>

#include "update/engine.h"

namespace ui {

// Shows the update dialog modally and returns, once it has ended, what came of the run.
std::string RunInteractive(update::RunEnvironment env);

}  // namespace ui
