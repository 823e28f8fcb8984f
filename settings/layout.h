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
// A download cut short: what arrived is NAME + kPartialSuffix, the server's validator of it
// NAME + kPartialSuffix + kValidatorSuffix.
inline constexpr const char* kPartialSuffix = ".part";
inline constexpr const char* kValidatorSuffix = ".etag";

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

// Why a relative name from a release (a file of a description or component list) or from
// "-d:" may not be used below a folder, or "" when it may. One rule for the updater and for
// update-publish, so that nothing is published that the updater leaves out. Refused: an empty
// name or component ("\" and "/" both separate); an absolute name (a drive letter, a leading
// separator); ".."; a ":" anywhere (a drive, or an NTFS alternate data stream); NUL and other
// control characters; the characters Windows keeps out of file names (< > " | ? *); device
// names (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, in any letter case, with or
// without an extension) as any component; a component ending in a dot or a blank, which
// Windows drops and so names another file.
std::string RefuseRelativeName(const std::string& name);

// The key text with which every enciphered settings file of the application folder is opened.
const std::string& SettingsKeyText();

}  // namespace settings
