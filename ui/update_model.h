// What the update dialog shows and does, without a window: its states and their controls, the
// check for a new release, the counting of download reports and the installation. The Windows
// dialog (ui/dlg_update.h) only applies these to its controls.
#pragma once
#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "description/file_entry.h"
#include "platform/report.h"
#include "update/engine.h"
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
  std::vector<bool> counted_;  // entries whose completion report came
  size_t firstOpen_ = 0;       // no entry before it is still waited for
  size_t downloadCount_ = 0;
  int completed_ = 0;
  bool finished_ = true;  // true until Start, and after the last report or a failure
};

// How the installation after the last file ended.
enum class InstallEnd { Installed, Failed };

// The dialog's work, kept off its window's thread: the check (discovery, description, hashing)
// and the installation run on worker threads, the download on the download worker. A worker
// never touches the window: it posts a message (post), and the window's thread then calls
// the matching On... here. Workers hold the shared job, so the dialog may end at any moment.
class UpdateDialogWork {
 public:
  // Posts a message to the dialog's window; called from worker threads.
  using Post = std::function<void(unsigned message)>;

  UpdateDialogWork(update::RunEnvironment env, Post post);
  ~UpdateDialogWork();
  UpdateDialogWork(const UpdateDialogWork&) = delete;
  UpdateDialogWork& operator=(const UpdateDialogWork&) = delete;

  // Starts the check; platform::kCheckDoneMessage follows. False when no thread can be had.
  bool StartCheck();
  // On kCheckDoneMessage: what the check found (an empty list when nothing is to be updated
  // or the description could not be fetched).
  update::Release OnCheckDone() const;

  // Starts the download worker, which reports to window with platform::kReportMessage.
  bool StartDownload(platform::WindowHandle window);
  // A download report: counts it; the last completion starts the installation worker
  // (platform::kInstallDoneMessage follows).
  ReportOutcome OnReport(uintptr_t wParam, intptr_t lParam);
  // On kInstallDoneMessage.
  InstallEnd OnInstallDone();
  // True from the last report until the installation has ended: the dialog may not end then.
  bool Installing() const { return installing_; }

  // Asks a running download to stop between files; never waits for it.
  void StopDownload();
  // Records a failed download.
  void RecordFailure();

  const DownloadProgress& progress() const { return progress_; }
  // The last words for the log: what came of the run.
  std::string Outcome() const;

 private:
  struct Job;
  void Fail(const std::string& reason);

  std::shared_ptr<Job> job_;
  DownloadProgress progress_;
  bool installing_ = false;
};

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
