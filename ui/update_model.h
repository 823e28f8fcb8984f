// What the update dialog shows and does, without a window: its states and their controls, the
// check for a new release, the counting of download reports and the installation. The Windows
// dialog (ui/dlg_update.h) only applies these to its controls.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "description/file_entry.h"
#include "service/update_intf.h"
#include "ui/resource_ids.h"

namespace ui {

// Control ids of dialog template IDD_UPDATE.
enum DialogControl : int {
  kCloseButton = IDC_UPDATE_CLOSE,
  kTitleCloseButton = IDC_UPDATE_TITLE_CLOSE,
  kStartButton = IDC_UPDATE_START,
  kDownloadBar = IDC_UPDATE_DOWNLOAD_BAR,
  kStatusLabel = IDC_UPDATE_STATUS,
  kNewVersionLabel = IDC_UPDATE_NEW_VERSION,
  kTitlePicture = IDC_UPDATE_TITLE_PICTURE,
  kTitleLabel = IDC_UPDATE_TITLE,
  kBusyBar = IDC_UPDATE_BUSY_BAR,
  kPercentLabel = IDC_UPDATE_PERCENT,
  kBackgroundButton = IDC_UPDATE_BACKGROUND,
  kSecondCloseButton = IDC_UPDATE_SECOND_CLOSE,
  kNotesLabel = IDC_UPDATE_NOTES,
};

// Resource ids of the dialog, its shadow and the tray icon.
inline constexpr unsigned kDialogTemplate = IDD_UPDATE;
inline constexpr unsigned kShadowTemplate = IDD_SHADOW;
inline constexpr unsigned kShadowPicture = IDP_SHADOW;
inline constexpr unsigned kTrayIcon = IDI_UPDATE;
inline constexpr unsigned kBackChecking = IDP_BACK_CHECKING;
inline constexpr unsigned kBackNotes = IDP_BACK_NOTES;
inline constexpr unsigned kBackDownload = IDP_BACK_DOWNLOAD;
inline constexpr unsigned kBackDone = IDP_BACK_DONE;
inline constexpr unsigned kBusyTimer = 500;
inline constexpr unsigned kBusyTimerMs = 400;

enum class DialogState { Checking, NoUpdate, UpdateAvailable, Downloading };

// The controls whose visibility a state decides, in the order they are applied.
inline constexpr std::array<int, 10> kStateControls = {
    kCloseButton, kStartButton, kDownloadBar, kStatusLabel, kNewVersionLabel,
    kBusyBar, kPercentLabel, kBackgroundButton, kSecondCloseButton, kNotesLabel};

struct StateRow {
  DialogState state;
  unsigned background;                      // PNG id of the background picture
  const char* status;                       // status label text; empty when it is hidden
  std::array<bool, kStateControls.size()> shown;  // per kStateControls entry
};

// The row of a state in the state table.
const StateRow& StateOf(DialogState state);
// (control id, shown) for every control the state decides.
std::vector<std::pair<int, bool>> Visibility(DialogState state);

inline constexpr const char* kWindowText = "在线更新";
inline constexpr const char* kTitleText = "Tavrin版本更新";
inline constexpr const char* kCheckingText = "正在获取新版本信息...";
inline constexpr const char* kNoUpdateText = "当前主程序无新版本，无需更新！";
inline constexpr const char* kNetworkFailureText = "网络已中断，请检查网络连接！";
inline constexpr const char* kSizeMismatchText = "更新过程出现错误,请稍候重试！";
inline constexpr const char* kTrayTip = "在线更新";

std::string NewVersionText(const std::string& version);
// "已下载 " + completed * 100 / total (rounded down) + "%".
std::string PercentText(int completed, int total);

// Everything the check found out; filled by CheckForUpdate.
struct CheckResult {
  std::vector<S_UpdateSerivceAddr> servers;
  bool proxy = true;
  std::string appFolder, stagingFolder, targetFolder;
  std::string installedVersion, installedRegion;
  InstallList installList;
  DownloadList downloadList;
  std::string newVersion;     // "VERSION" of the staged description
  std::string releaseNotes;   // "NEWTRAIT" decoded from Base64
  bool updateAvailable = false;
};

// The text of "NEWTRAIT": Base64 of code page 936 bytes (or of UTF-8 after a byte-order mark);
// empty when the Base64 is bad.
std::string DecodeReleaseNotes(const std::string& base64);

// The check of the dialog's initialisation: discovery, clean-up of ".bak" files, fetch and
// parse of "UpdateConfig.ini". transfer receives the dialog's transfer interface.
CheckResult CheckForUpdate(int32_t updateType, const std::string& folderName,
                           std::unique_ptr<CQIRAUpdateIntf>& transfer);

// How a download report changes the dialog.
enum class ReportOutcome { Ignored, Progress, Complete, NetworkFailure, SizeMismatch };

// Counts the completion reports of one download.
class DownloadProgress {
 public:
  void Start(const InstallList& installList, size_t downloadCount);
  ReportOutcome OnReport(uintptr_t wParam, intptr_t lParam);
  int Completed() const { return completed_; }
  int Total() const { return static_cast<int>(installList_.size()); }
  std::string Percent() const { return PercentText(completed_, Total()); }
  bool Finished() const { return finished_; }

 private:
  InstallList installList_;
  size_t downloadCount_ = 0;
  int completed_ = 0;
  bool finished_ = true;  // true until Start, and after the last report or a failure
};

// A decimal number read as atoi reads it (blanks, sign, digits up to the first other
// character), without its overflow.
long long LeadingNumber(const std::string& text);

// The dialog's installation after the last file: close the client, check and copy the staged
// files, version, registry, clean-up, restart, record. False when a staged file does not match
// its listed digest: then nothing is installed and the caller ends as on a size mismatch.
bool InstallUpdate(const CheckResult& check, int32_t updateType);

// Records a failed update (network failure or mismatch).
void RecordFailure(const CheckResult& check);

struct SkinColour {
  int r = 0, g = 101, b = 178;
};
// The active skin's colour from "skin\Skin.dat" of the application folder.
SkinColour ReadSkinColour(const std::string& appFolder);

struct WindowRect {
  int left, top, right, bottom;
};
// The shadow's rectangle: the dialog's grown by 4 pixels on every side.
WindowRect ShadowRect(const WindowRect& dialog);

}  // namespace ui
