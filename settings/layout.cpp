#include "settings/layout.h"

namespace settings {

RunFolders FormRunFolders(Driver driver, const std::string& appFolder, int32_t updateType,
                          const std::string& folderName) {
  if (driver == Driver::Notify) return {appFolder + kNotifyStaging, appFolder};
  if (driver == Driver::Dialog && updateType == 1) return {appFolder + kStagingRoot, appFolder};
  return {appFolder + kStagingRoot + folderName + "\\", appFolder + folderName + "\\"};
}

bool StaysBelowFolder(const std::string& name) {
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

const std::string& SettingsKeyText() {
  // The client and its installer open these files with the empty key text; keep them in step.
  static const std::string key;
  return key;
}

}  // namespace settings
