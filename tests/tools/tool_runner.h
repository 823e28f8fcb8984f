// Runs a tool of the build's bin/ folder as a separate process (under Wine in the Windows build).
#pragma once
#include <string>
#include <vector>

namespace testing_support {

struct ToolResult {
  int exitCode = -1;  // -1 when it could not be started or did not end within a minute
  std::string out;    // stdout bytes
  std::string err;    // stderr bytes
};

// name without ".exe"; input is handed to the tool's stdin.
ToolResult RunTool(const std::string& name, const std::vector<std::string>& args, const std::string& input = "");

}  // namespace testing_support
