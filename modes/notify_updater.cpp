#include "modes/notify_updater.h"

#include <cstdlib>

#include "description/compare.h"
#include "description/description.h"
#include "service/discovery.h"
#include "settings/config_file.h"
#include "settings/directory.h"
#include "settings/layout.h"
#include "settings/record.h"
#include "transfer/fetch.h"
#include "transfer/install.h"
#include "ui/notice.h"

namespace {

// One attempt per file: the client starts this run on its own schedule and will try again.
constexpr int kAttempts = 1;

// Notify modes of the description's "NOTIFIY" key.
constexpr int kNotifyNever = 0;
constexpr int kNotifyAfterInstall = 1;
constexpr int kNotifyBeforeDownload = 2;

std::string ReadWebsite(const std::string& appFolder) {
  CCryptConfigFile config(appFolder + settings::kConfigFile, settings::SettingsKeyText());
  std::string website;
  config.ReadString("Server", "WebSiteURL", "", website);
  return website;
}

}  // namespace

unsigned NotifyStartDelayMs() {
  const char* text = std::getenv("UPD_NOTIFY_START_DELAY_MS");
  if (!text || !*text) return kNotifyStartDelayMs;
  unsigned long value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return kNotifyStartDelayMs;
    value = value * 10 + static_cast<unsigned long>(*p - '0');
    if (value >= kNotifyStartDelayMs) return kNotifyStartDelayMs;
  }
  return static_cast<unsigned>(value);
}

CNotifyUpdater::CNotifyUpdater(int32_t updateType, std::string folderOption)
    : updateType_(updateType), folderOption_(std::move(folderOption)) {
  DiscoveryResult found = DiscoverServers("33", "1");
  NotifySetup setup;
  CDirectoryEx::GetApplicationPath(setup.appFolder);
  setup.servers = std::move(found.Servers);
  setup.proxyEnabled = found.ProxyEnabled;
  setup.installedVersion = std::move(found.InstalledVersion);
  setup.installedRegion = std::move(found.InstalledRegion);
  notice_ = ui::ShowNewVersionNotice;
  Init(std::move(setup));
}

CNotifyUpdater::CNotifyUpdater(int32_t updateType, std::string folderOption, NotifySetup setup,
                               NoticeQuestion notice)
    : updateType_(updateType), folderOption_(std::move(folderOption)), notice_(std::move(notice)) {
  Init(std::move(setup));
}

void CNotifyUpdater::Init(NotifySetup setup) {
  // The server list is needed only to build the transfer interface.
  transfer_ = std::make_unique<CQIRAUpdateIntf>(setup.servers, setup.proxyEnabled);
  appFolder_ = std::move(setup.appFolder);
  settings::RunFolders folders =
      settings::FormRunFolders(settings::Driver::Notify, appFolder_, updateType_, folderOption_);
  targetFolder_ = folders.target;
  stagingFolder_ = folders.staging;
  descriptionName_ = settings::kDescriptionFile;
  installedVersion_ = std::move(setup.installedVersion);
  installedRegion_ = std::move(setup.installedRegion);
}

CNotifyUpdater::~CNotifyUpdater() = default;

int CNotifyUpdater::Ask(const std::string& newVersion) {
  return notice_(installedVersion_, newVersion, ReadWebsite(appFolder_));
}

bool CNotifyUpdater::Run() {
  RemoveBackupFiles(appFolder_);

  const auto type = static_cast<unsigned>(updateType_);
  // Without the description nothing is known; what the fetch left stays staged.
  if (!FetchFiles(*transfer_, type, {descriptionName_}, stagingFolder_, kAttempts)) return false;

  const std::string descriptionPath = stagingFolder_ + descriptionName_;
  InstallList installList =
      ParseDescription(targetFolder_, descriptionPath, installedVersion_, installedRegion_);
  // Files an earlier run already staged with their listed digest are not fetched again.
  DownloadList downloadList = SelectMissingFiles(installList, stagingFolder_);

  std::string newVersion, region;
  int notifyMode = kNotifyNever;
  {
    CConfigFile description(descriptionPath);
    description.ReadString("Version", "VERSION", "", newVersion);
    description.ReadString("Version", "REGION", "", region);
    notifyMode = description.ReadInteger("Version", "NOTIFIY", kNotifyNever);
  }

  if (!installList.empty() && notifyMode == kNotifyBeforeDownload &&
      Ask(newVersion) != ui::kNoticeInstallNow)
    installList.clear();

  if (!installList.empty()) {
    // A staged file that does not match its listed digest (corrupted or cut short in transit)
    // counts as a failed download: nothing is installed.
    if (!FetchFiles(*transfer_, type, downloadList, stagingFolder_, kAttempts) ||
        !VerifyStagedFiles(installList, stagingFolder_)) {
      WriteUpdateRecord(appFolder_, 0, newVersion, installedVersion_);
    } else {
      // The version goes in first, whatever it is: a region change may bring an older one.
      WriteInstalledVersion(appFolder_, newVersion);
      ReplaceFiles(installList, stagingFolder_, targetFolder_);
      WriteUpdateRecord(appFolder_, 1, newVersion, installedVersion_);
      WriteInstallRegistry(appFolder_, newVersion);

      // Plain byte-wise text order, as the client compares its versions.
      const bool newer = IsTextGreater(newVersion, installedVersion_);
      const bool regionDiffers = region != installedRegion_;
      bool close = false;
      if (newer || regionDiffers) {
        if (notifyMode == kNotifyNever)
          close = regionDiffers;
        else if (notifyMode == kNotifyAfterInstall)
          close = Ask(newVersion) == ui::kNoticeInstallNow;
        else
          close = true;
      }
      if (close) CloseClient();
      StartClient(appFolder_, NotifyStartDelayMs());
    }
  }

  RemoveStagingFolder(stagingFolder_);
  return true;
}
