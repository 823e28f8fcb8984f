#include "settings/layout.h"

namespace settings {

RunFolders FormRunFolders(Driver driver, const std::string& appFolder, int32_t updateType,
                          const std::string& folderName) {
  if (driver == Driver::Notify) return {appFolder + kNotifyStaging, appFolder};
  if (driver == Driver::Dialog && updateType == 1) return {appFolder + kStagingRoot, appFolder};
  return {appFolder + kStagingRoot + folderName + "\\", appFolder + folderName + "\\"};
}

const std::string& SettingsKeyText() {
  // The client and its installer open these files with the empty key text; keep them in step.
  static const std::string key;
  return key;
}

}  // namespace settings
