#include "modes/background_updater.h"

#include "description/compare.h"
#include "platform/fs.h"
#include "service/discovery.h"
#include "settings/directory.h"
#include "settings/layout.h"
#include "transfer/fetch.h"
#include "transfer/install.h"

namespace {
constexpr int kAttempts = 2;
}

CBackgroundUpdater::CBackgroundUpdater(int32_t updateType, std::string folderName)
    : updateType_(updateType), folderName_(std::move(folderName)) {
  DiscoveryResult found = DiscoverServers("35", "Client");
  servers_ = found.Servers;
  proxyEnabled_ = found.ProxyEnabled;
  transfer_ = std::make_unique<CQIRAUpdateIntf>(servers_, proxyEnabled_);
  CDirectoryEx::GetApplicationPath(appFolder_);
  settings::RunFolders folders =
      settings::FormRunFolders(settings::Driver::Background, appFolder_, updateType_, folderName_);
  targetFolder_ = folders.target;
  stagingFolder_ = folders.staging;
  componentListName_ = settings::kComponentListFile;
}

CBackgroundUpdater::~CBackgroundUpdater() = default;

bool CBackgroundUpdater::Run() {
  bool result = false;
  // Every server gets its pass, also after one that succeeded.
  for (const auto& server : servers_) {
    transfer_->InitServiceAddr(server, proxyEnabled_);
    result = UpdatePass();
  }
  return result;
}

bool CBackgroundUpdater::UpdatePass() {
  CDirectoryEx::GetApplicationPath(appFolder_);
  RemoveBackupFiles(appFolder_);

  const auto type = static_cast<unsigned>(updateType_);
  // Without the component list there is nothing to compare; what the fetch left stays staged.
  if (!FetchFiles(*transfer_, type, {componentListName_}, stagingFolder_, kAttempts)) return false;

  InstallList installList = SelectComponentFiles(stagingFolder_, targetFolder_, updateType_);
  // Files that an interrupted run already staged with their listed digest are not fetched again.
  DownloadList downloadList = SelectMissingFiles(installList, stagingFolder_);
  bool fetched = FetchFiles(*transfer_, type, downloadList, stagingFolder_, kAttempts);

  // A staged file that does not match its listed digest (corrupted or cut short in transit)
  // counts as a failed download: nothing of this pass is installed.
  if (fetched && VerifyStagedFiles(installList, stagingFolder_)) {
    ReplaceFiles(installList, stagingFolder_, targetFolder_);
    InstallFile(stagingFolder_ + componentListName_, targetFolder_ + componentListName_);
  }
  RemoveStagingFolder(stagingFolder_);
  return true;
}
