#include "transfer/fetch.h"

#include "description/compare.h"
#include "platform/fs.h"
#include "service/update_intf.h"
#include "settings/directory.h"

bool PrepareLocalPath(const std::string& folder, const std::string& name, std::string& localPath) {
  localPath.clear();
  // Names come from the server: one that points outside the folder must not be written.
  if (!IsValidEntryName(name)) return false;
  localPath = folder + name;
  std::string parent;
  CDirectoryEx::GetFilePath(localPath, parent);
  if (!parent.empty() && !platform::IsDirectory(parent)) CDirectoryEx::CreateMultipleDirectory(parent);
  return true;
}

bool FetchFiles(CQIRAUpdateIntf& transfer, unsigned updateType, const DownloadList& names,
                const std::string& folder, int attempts) {
  for (const auto& name : names) {
    std::string local;
    if (!PrepareLocalPath(folder, name, local)) return false;
    int result = transfer.GetRemoteFile(updateType, name, local, nullptr, 0);
    if (result == -1 && attempts >= 2) result = transfer.GetRemoteFile(updateType, name, local, nullptr, 0);
    if (result == -1) return false;
  }
  return true;
}
