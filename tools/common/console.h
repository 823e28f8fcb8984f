// Console text of the Windows tools: a console gets UTF-16, a pipe or file the UTF-8 bytes.
#pragma once
#include <string>
#include <vector>

namespace tools {

// Writes UTF-8 text to standard output, or to standard error when toError is set.
void WriteText(bool toError, const std::string& text);

// The arguments of wmain without the program name, in UTF-8.
std::vector<std::string> Arguments(int argc, wchar_t** argv);

}  // namespace tools
