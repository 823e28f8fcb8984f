// The application folder's layout: file names and the staging and target folders of each run.
#pragma once
#include <cstdint>
#include <string>

namespace settings {

inline constexpr const char* kConfigFile = "Config.dat";
inline constexpr const char* kUserConfigFile = "UserConfig.dat";
inline constexpr const char* kUpdateRecordFile = "UpdateRecord.dat";
inline constexpr const char* kSkinFile = "skin\\Skin.dat";
inline constexpr const char* kClientExe = "QIRAClient.exe";
inline constexpr const char* kClientWindowClass = "QIRACLIENT";
inline constexpr const char* kDescriptionFile = "UpdateConfig.ini";
inline constexpr const char* kComponentListFile = "config.ini";
inline constexpr const char* kStagingRoot = "UPDATE\\";
inline constexpr const char* kNotifyStaging = "UPDATE\\Program\\";

// Which driver a run uses; each has its own staging folder.
enum class Driver { Dialog, Notify, Background };

struct RunFolders {
  std::string staging;  // where the run downloads to, ends in "\"
  std::string target;   // where the run installs into, ends in "\"
};

// Forms the folders by plain concatenation of the application folder (ending in its separator)
// and the "-d:" name, which is used unchanged.
RunFolders FormRunFolders(Driver driver, const std::string& appFolder, int32_t updateType,
                          const std::string& folderName);

// True when a relative name stays below the folder it is appended to: not absolute (no drive
// letter, no leading "\" or "/") and no ".." among its components, with either separator.
bool StaysBelowFolder(const std::string& name);

// The key text with which every enciphered settings file of the application folder is opened.
const std::string& SettingsKeyText();

}  // namespace settings
