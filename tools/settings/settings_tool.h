// update-settings: get, set, dump and import of an enciphered settings file.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace settings_tool {

struct Io {
  std::function<void(const std::string&)> out;  // UTF-8 bytes for stdout
  std::function<void(const std::string&)> err;  // one UTF-8 line for stderr, without its line end
  std::function<std::string()> readInput;       // all of stdin
};

// The exit status: 0 done, 1 value or file missing (get, dump), 2 error.
int Run(const std::vector<std::string>& args, const Io& io);

}  // namespace settings_tool
