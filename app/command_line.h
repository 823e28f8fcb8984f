// Reading of the updater's command line: "-silent", "-t:N" and "-d:NAME".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace app {

struct StartOptions {
  bool silent = false;
  int32_t updateType = 1;   // 1: the client itself; any other number: a component
  std::string folderName;   // the component's folder below the application folder (UTF-8)
};

enum class RunMode { Interactive, Notify, Background };

inline constexpr size_t kMaxFolderNameChars = 260;

// Parses the arguments (without the program name), first to last; later options win.
StartOptions ParseCommandLine(const std::vector<std::string>& args);

// The number at the start of text as atoi reads it; at most the first 10 characters are read.
// A value beyond 32 bits is clamped to the nearest 32-bit limit.
int32_t ReadUpdateType(const std::string& text);

RunMode ChooseRunMode(const StartOptions& options);

// True when the run installs into the folder that "-d:" names: a component (update type not 1).
bool UsesFolderName(const StartOptions& options);

// A "-d:" name must stay below the application folder and be one Windows can create there:
// settings::RefuseRelativeName, with one final separator allowed. An empty name is allowed.
bool IsSafeFolderName(const std::string& folderName);

}  // namespace app
