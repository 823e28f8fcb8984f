// update-publish: lays out a release (or a component's file list) as the update server serves it.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace publish {

struct Console {
  std::function<void(const std::string&)> error;     // one line, UTF-8, no line end
  std::function<void(const std::string&)> progress;   // a status line that replaces the last one
  std::function<void(const std::string&)> out;        // the closing summary line
  bool showProgress = false;                          // stderr is a terminal
};

// Runs the command line (arguments after the program name, UTF-8); the process exit code.
int Run(const std::vector<std::string>& args, const Console& console);

// Why a relative name ("\" between folders) cannot be published, or "" when it can.
std::string RefuseName(const std::string& name);

}  // namespace publish
