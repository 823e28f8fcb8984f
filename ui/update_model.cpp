#include "ui/update_model.h"

#include <cctype>
#include <climits>

#include "description/base64.h"
#include "description/description.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "service/discovery.h"
#include "settings/config_file.h"
#include "settings/directory.h"
#include "settings/layout.h"
#include "settings/record.h"
#include "transfer/fetch.h"
#include "transfer/install.h"

namespace ui {

namespace {

// Which of kStateControls each state shows:
//                 close start dlbar status newver busy  pct   back  close2 notes
constexpr StateRow kStates[] = {
    {DialogState::Checking, kBackChecking, kCheckingText,
     {false, false, false, true, false, true, false, false, false, false}},
    {DialogState::NoUpdate, kBackDone, kNoUpdateText,
     {true, false, false, true, false, false, false, false, false, false}},
    {DialogState::UpdateAvailable, kBackNotes, "",
     {false, true, false, false, true, false, false, false, true, true}},
    {DialogState::Downloading, kBackDownload, "",
     {false, false, true, false, false, false, true, true, true, false}},
};

}  // namespace

const StateRow& StateOf(DialogState state) {
  for (const StateRow& row : kStates)
    if (row.state == state) return row;
  return kStates[0];
}

std::vector<std::pair<int, bool>> Visibility(DialogState state) {
  const StateRow& row = StateOf(state);
  std::vector<std::pair<int, bool>> out;
  for (size_t i = 0; i < kStateControls.size(); ++i) out.emplace_back(kStateControls[i], row.shown[i]);
  return out;
}

std::string NewVersionText(const std::string& version) { return "发现新版本：" + version; }

std::string PercentText(int completed, int total) {
  long long percent = total > 0 ? static_cast<long long>(completed) * 100 / total : 0;
  return "已下载 " + std::to_string(percent) + "%";
}

long long LeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    if (value > (LLONG_MAX - 9) / 10) return negative ? LLONG_MIN : LLONG_MAX;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

std::string DecodeReleaseNotes(const std::string& base64) {
  std::string decoded;
  if (!CBase64::DecodeBuffer(base64, decoded)) return {};
  // Release notes are code page 936 bytes. Guessing by UTF-8 validity would misread some
  // Chinese text, so only notes that start with a UTF-8 byte-order mark are read as UTF-8.
  static const std::string kUtf8Bom = "\xEF\xBB\xBF";
  if (decoded.compare(0, kUtf8Bom.size(), kUtf8Bom) == 0) return decoded.substr(kUtf8Bom.size());
  return platform::Cp936ToUtf8(decoded);
}

CheckResult CheckForUpdate(int32_t updateType, const std::string& folderName,
                           std::unique_ptr<CQIRAUpdateIntf>& transfer) {
  CheckResult r;
  DiscoveryResult found = DiscoverServers("35", "1");
  r.servers = found.Servers;
  r.proxy = found.ProxyEnabled;
  r.installedVersion = found.InstalledVersion;
  r.installedRegion = found.InstalledRegion;
  CDirectoryEx::GetApplicationPath(r.appFolder);
  settings::RunFolders folders =
      settings::FormRunFolders(settings::Driver::Dialog, r.appFolder, updateType, folderName);
  r.stagingFolder = folders.staging;
  r.targetFolder = folders.target;

  transfer = std::make_unique<CQIRAUpdateIntf>(r.servers, r.proxy);
  RemoveBackupFiles(r.appFolder);

  r.downloadList = {settings::kDescriptionFile};
  if (!FetchFiles(*transfer, static_cast<unsigned>(updateType), r.downloadList, r.stagingFolder, 1)) {
    r.downloadList.clear();
    return r;
  }
  const std::string description = r.stagingFolder + settings::kDescriptionFile;
  r.installList = ParseDescription(r.targetFolder, description, r.installedVersion, r.installedRegion);
  r.downloadList.clear();
  for (const FileEntry& e : r.installList) r.downloadList.push_back(e.Name);
  if (r.downloadList.empty()) return r;

  CConfigFile config(description);
  std::string notes;
  config.ReadString("Version", "VERSION", "", r.newVersion);
  config.ReadString("Version", "NEWTRAIT", "", notes);
  r.releaseNotes = DecodeReleaseNotes(notes);
  r.updateAvailable = true;
  return r;
}

void DownloadProgress::Start(const InstallList& installList, size_t downloadCount) {
  installList_ = installList;
  downloadCount_ = downloadCount;
  completed_ = 0;
  finished_ = downloadCount == 0;
}

ReportOutcome DownloadProgress::OnReport(uintptr_t wParam, intptr_t lParam) {
  if (finished_) return ReportOutcome::Ignored;
  if (lParam == -1) {
    finished_ = true;
    return ReportOutcome::NetworkFailure;
  }
  if (static_cast<intptr_t>(wParam) != lParam) return ReportOutcome::Ignored;
  // One report more than there are entries cannot be checked against a size: a mismatch.
  if (static_cast<size_t>(completed_) >= installList_.size() ||
      static_cast<long long>(wParam) != LeadingNumber(installList_[static_cast<size_t>(completed_)].Size)) {
    finished_ = true;
    return ReportOutcome::SizeMismatch;
  }
  ++completed_;
  if (static_cast<size_t>(completed_) == downloadCount_) {
    finished_ = true;
    return ReportOutcome::Complete;
  }
  return ReportOutcome::Progress;
}

bool InstallUpdate(const CheckResult& check, int32_t updateType) {
  // Checked before the client is closed: a damaged download leaves the user's client running.
  if (!VerifyStagedFiles(check.installList, check.stagingFolder)) return false;
  CloseClient();
  ReplaceFiles(check.installList, check.stagingFolder, check.targetFolder);
  if (updateType == 1) {
    CConfigFile config(check.stagingFolder + settings::kDescriptionFile);
    std::string version;
    config.ReadString("Version", "VERSION", "", version);
    if (IsTextGreater(version, check.installedVersion)) WriteInstalledVersion(check.appFolder, version);
    WriteInstallRegistry(check.appFolder, version);
  } else {
    InstallFile(check.stagingFolder + settings::kComponentListFile, check.appFolder + settings::kComponentListFile);
  }
  RemoveStagingFolder(check.stagingFolder);
  StartClient(check.appFolder, 0);
  WriteUpdateRecord(check.appFolder, 1, check.newVersion, check.installedVersion);
  return true;
}

void RecordFailure(const CheckResult& check) {
  WriteUpdateRecord(check.appFolder, 0, check.newVersion, check.installedVersion);
}

SkinColour ReadSkinColour(const std::string& appFolder) {
  SkinColour c;
  const std::string path = appFolder + settings::kSkinFile;
  if (!platform::PathExists(path)) return c;
  CCryptConfigFile skin(path, settings::SettingsKeyText());
  std::string name;
  skin.ReadString("SKIN", "SKININDEX", "default", name);
  c.r = skin.ReadInteger(name, "R", 0);
  c.g = skin.ReadInteger(name, "G", 101);
  c.b = skin.ReadInteger(name, "B", 178);
  return c;
}

WindowRect ShadowRect(const WindowRect& d) { return {d.left - 4, d.top - 4, d.right + 4, d.bottom + 4}; }

}  // namespace ui
