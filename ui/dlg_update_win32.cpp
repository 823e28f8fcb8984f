// The update dialog: its window procedure only turns messages into the member calls of its
// message map; what each state shows and how reports count comes from ui/update_model.h.
#include "ui/dlg_update.h"

#include <shellapi.h>

#include <algorithm>

#include "platform/report.h"
#include "platform/wide.h"

namespace ui {

namespace {

// Images of the resource library's title-bar close button.
constexpr unsigned kTitleCloseNormal = IDP_TITLE_CLOSE_NORMAL, kTitleCloseHover = IDP_TITLE_CLOSE_HOVER,
                   kTitleClosePressed = IDP_TITLE_CLOSE_PRESSED;
// The close and start buttons use images from ResourceModule(); only the title close button takes
// its images from the library loaded below.
constexpr unsigned kCloseNormal = IDP_CLOSE_NORMAL, kCloseHover = IDP_CLOSE_HOVER, kClosePressed = IDP_CLOSE_PRESSED;
constexpr unsigned kGreenNormal = IDP_GREEN_NORMAL, kGreenHover = IDP_GREEN_HOVER, kGreenPressed = IDP_GREEN_PRESSED;
constexpr unsigned kBarTrack = IDB_BAR_TRACK, kBarFill = IDB_BAR_FILL, kBarLeft = IDB_BAR_LEFT,
                   kBarRight = IDB_BAR_RIGHT;
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The resource library beside the executable, loaded for its images only: its code never runs.
HMODULE LoadResourceLibrary() {
  wchar_t exe[MAX_PATH * 2];
  DWORD n = GetModuleFileNameW(nullptr, exe, static_cast<DWORD>(std::size(exe)));
  // Zero is a failure and a full buffer means a cut path: either gives no library rather than one
  // from a wrong folder.
  if (n == 0 || n >= std::size(exe)) return nullptr;
  std::wstring path(exe, n);
  // Keeps everything up to the last separator, so the library is looked for beside the executable
  // only.
  path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"QIRAResource_V9.dll";
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
}

}  // namespace

}  // namespace ui

using namespace ui;

// ---- CDlgShadow

CDlgShadow::CDlgShadow() : CShadowDialog(kShadowTemplate, nullptr) {}

BOOL CDlgShadow::OnInitDialog() {
  CShadowDialog::OnInitDialog();
  SetBackPicture(m_nPictureId, m_hPictureModule);
  return TRUE;
}

// ---- CDlgUpdate

CDlgUpdate::CDlgUpdate() : CImageDialog(kDialogTemplate, nullptr) {
  // Kept until the process ends: the notice may load it again and share it.
  resourceModule_ = LoadResourceLibrary();
}

CDlgUpdate::~CDlgUpdate() = default;

// Without work_, which OnInitDialog makes, there was no run to report.
std::string CDlgUpdate::Outcome() const { return work_ ? work_->Outcome() : "the dialog could not be shown"; }

void CDlgUpdate::DoDataExchange() {
  BindControl(kCloseButton, close_);
  BindControl(kStartButton, start_);
  BindControl(kTitleCloseButton, titleClose_);
  BindControl(kDownloadBar, downloadBar_);
  BindControl(kTitlePicture, titlePicture_);
  BindControl(kTitleLabel, titleLabel_);
  BindControl(kStatusLabel, statusLabel_);
  BindControl(kBusyBar, busyBar_);
  BindControl(kNewVersionLabel, newVersionLabel_);
  BindControl(kPercentLabel, percentLabel_);
  BindControl(kBackgroundButton, backgroundButton_);
  BindControl(kSecondCloseButton, secondClose_);
  BindControl(kNotesLabel, notesLabel_);
}

void CDlgUpdate::SetUpBar(CProgressBar& bar) {
  bar.SetBmpResource(kBarTrack, kBarFill, kBarLeft, kBarRight, ResourceModule());
}

BOOL CDlgUpdate::OnInitDialog() {
  CImageDialog::OnInitDialog();
  SetWindowText(kWindowText);
  // Fixes the outer size first, because the centring below reads the window rectangle.
  SetWindowPos(m_hWnd, nullptr, 0, 0, 420, 304, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  FitTemplateTo(281, 202, 420, 304);
  // Centred on the work area, as a dialog that does not place itself is.
  RECT work{}, rc{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  GetWindowRect(m_hWnd, &rc);
  // With a work area of 0,0,1920,1040 and a 420x304 window this puts the top left at 750,368.
  SetWindowPos(m_hWnd, nullptr, work.left + (work.right - work.left - (rc.right - rc.left)) / 2,
               work.top + (work.bottom - work.top - (rc.bottom - rc.top)) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetBackPicture(2, kBackChecking, ResourceModule(), true);
  LoadSkinColour();

  close_.SetImages(kCloseNormal, kCloseHover, kClosePressed, ResourceModule());
  close_.ShowText(true);
  secondClose_.SetImages(kCloseNormal, kCloseHover, kClosePressed, ResourceModule());
  secondClose_.ShowText(true);
  titleClose_.SetImages(kTitleCloseNormal, kTitleCloseHover, kTitleClosePressed, resourceModule_);
  titleClose_.ShowText(false);
  newVersionLabel_.SetFontSize(22, 0);
  newVersionLabel_.SetTextColor(RGB(45, 178, 230));
  statusLabel_.SetAlignment(1);
  statusLabel_.SetTextColor(kWhite);
  percentLabel_.SetBold(true);
  percentLabel_.SetAlignment(1);
  percentLabel_.SetTextColor(RGB(0, 0, 0));
  start_.SetImages(kGreenNormal, kGreenHover, kGreenPressed, ResourceModule());
  start_.SetTextColor(1, kWhite);
  backgroundButton_.SetImages(kGreenNormal, kGreenHover, kGreenPressed, ResourceModule());
  backgroundButton_.SetTextColor(1, kWhite);
  SetUpBar(downloadBar_);
  downloadBar_.SetRange(0, 100);
  // busyValue_ is still 0 here, so the download bar starts empty.
  downloadBar_.SetProgress(busyValue_);
  SetUpBar(busyBar_);
  busyBar_.SetRange(0, 100);
  busyBar_.SetProgress(0);

  // The busy bar advances on this timer while the check runs; ShowState(NoUpdate) and OnDestroy
  // kill it.
  SetTimer(m_hWnd, kBusyTimer, kBusyTimerMs, nullptr);

  titlePicture_.ShowWindow(SW_HIDE);
  ShowState(DialogState::Checking);
  notesLabel_.SetMultiLine(true);
  notesLabel_.SetTextColor(RGB(62, 62, 62));
  titleLabel_.SetBold(true);
  titleLabel_.SetWindowText(kTitleText);
  titleLabel_.SetTextColor(kWhite);

  PlaceShadow();
  // Shown with the dialog, and then put right behind it, so that only its rim shows.
  if (shadow_) {
    ::ShowWindow(shadow_, SW_SHOWNOACTIVATE);
    SetWindowPos(shadow_, m_hWnd, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

  // The check runs on a worker: this thread only shows what it posts back.
  HWND window = m_hWnd;
  // The worker only posts messages, to this window's handle rather than to this object: each
  // arrives on the dialog's thread and reaches its handler through the message map.
  work_ = std::make_unique<UpdateDialogWork>(env_, [window](unsigned message) { PostMessageW(window, message, 0, 0); });
  // A check that cannot start leaves the dialog up in the no-update state, to be closed.
  if (!work_->StartCheck()) ShowState(DialogState::NoUpdate);
  return TRUE;
}

LRESULT CDlgUpdate::OnCheckDone(WPARAM, LPARAM) {
  release_ = work_->OnCheckDone();
  // An empty download list counts as no update, whatever version came back.
  if (!release_.downloadList.empty()) {
    newVersionLabel_.SetWindowText(NewVersionText(release_.version));
    notesLabel_.SetWindowText(release_.releaseNotes);
    ShowState(DialogState::UpdateAvailable);
  } else {
    ShowState(DialogState::NoUpdate);
  }
  Invalidate(true);
  return 0;
}

void CDlgUpdate::ShowState(DialogState state) {
  const StateRow& row = StateOf(state);
  // Only the no-update state fills the busy bar and stops its timer.
  if (state == DialogState::NoUpdate) {
    busyValue_ = 100;
    busyBar_.SetProgress(busyValue_);
    KillTimer(m_hWnd, kBusyTimer);
  }
  SetBackPicture(2, row.background, ResourceModule(), true);
  // An empty status in the row keeps the text shown before.
  if (*row.status) statusLabel_.SetWindowText(row.status);
  for (auto [id, shown] : Visibility(state)) ::ShowWindow(GetDlgItem(id), shown ? SW_SHOW : SW_HIDE);
}

void CDlgUpdate::LoadSkinColour() {
  // Called from OnInitDialog, so it reads the folder of the environment set before DoModal.
  SkinColour c = ReadSkinColour(env_.appFolder);
  CTitleDialog::SetNewRGB(c.r, c.g, c.b);
}

void CDlgUpdate::PlaceShadow() {
  // Nothing to move before the window exists or without a shadow. A dialog at 100,100,520,404
  // gives a shadow at 96,96 of 428x312.
  if (!shadow_ || !m_hWnd) return;
  RECT rc;
  GetWindowRect(m_hWnd, &rc);
  WindowRect s = ShadowRect({rc.left, rc.top, rc.right, rc.bottom});
  SetWindowPos(shadow_, m_hWnd, s.left, s.top, s.right - s.left, s.bottom - s.top,
               SWP_NOACTIVATE | SWP_NOREDRAW);
}

void CDlgUpdate::AddTrayIcon() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = m_hWnd;
  data.uID = kTrayIcon;
  // NIF_MESSAGE makes the shell send platform::kTrayMessage to this window, which OnTrayNotify
  // handles.
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = platform::kTrayMessage;
  data.hIcon = LoadIconW(ResourceModule(), MAKEINTRESOURCEW(kTrayIcon));
  std::wstring tip = platform::Widen(kTrayTip);
  // At most size-1 characters are copied into the zeroed structure, so a long tip is cut and still
  // ends with a zero.
  wcsncpy(data.szTip, tip.c_str(), std::size(data.szTip) - 1);
  Shell_NotifyIconW(NIM_ADD, &data);
}

void CDlgUpdate::Finish() {
  // OnInstallDone calls Finish again once the installation has reported its end.
  if (work_ && work_->Installing()) {
    // The files are going in: the dialog goes out of sight and ends once they are in.
    finishing_ = true;
    if (shadow_) ::ShowWindow(shadow_, SW_HIDE);
    ShowWindow(SW_HIDE);
    return;
  }
  // A download under way is told to stop before the dialog ends with 1.
  if (work_) work_->StopDownload();
  EndDialog(1);
}

void CDlgUpdate::OnClose() { Finish(); }
void CDlgUpdate::OnTitleClose() { Finish(); }
void CDlgUpdate::OnSecondClose() { Finish(); }
void CDlgUpdate::OnCancel() { Finish(); }

LRESULT CDlgUpdate::OnLButtonDown(WPARAM, LPARAM lp) {
  // The top 30 pixels of the borderless dialog act as its caption.
  if (static_cast<short>(HIWORD(lp)) < 30) PostMessageW(m_hWnd, WM_NCLBUTTONDOWN, HTCAPTION, lp);
  Default();
  return 0;
}

void CDlgUpdate::OnStart() {
  // Starts only with a non-empty list, no download running and no installation, so a second click
  // during a download does nothing.
  if (!work_ || release_.downloadList.empty() || !work_->progress().Finished() || work_->Installing()) return;
  SetBackPicture(2, kBackDownload, ResourceModule(), true);
  SetUpBar(downloadBar_);
  // The bar counts files, not bytes: with 5 files each finished file fills a fifth.
  downloadBar_.SetRange(0, static_cast<int>(release_.downloadList.size()));
  downloadBar_.SetProgress(0);
  percentLabel_.SetWindowText("0%");
  ShowState(DialogState::Downloading);
  // A download that cannot start ends the run as a recorded failure.
  if (!work_->StartDownload(m_hWnd)) {
    QIRAMessageBox(kSizeMismatchText, MB_ICONWARNING, 0, m_hWnd);
    work_->RecordFailure();
    EndDialog(1);
    return;
  }
  Invalidate(true);
}

HBRUSH CDlgUpdate::OnCtlColor(HDC dc, HWND control, UINT kind) {
  HBRUSH brush = CImageDialog::OnCtlColor(dc, control, kind);
  // Static captions are drawn without background, over the dialog's picture, in dark grey; other
  // controls keep the base class's brush.
  if (kind != CTLCOLOR_STATIC) return brush;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(51, 51, 51));
  return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

LRESULT CDlgUpdate::OnReport(WPARAM wp, LPARAM lp) {
  // OnReport classifies each posted report; Ignored returns before the label and bar are touched.
  switch (work_->OnReport(wp, lp)) {
    case ReportOutcome::Ignored:
      return 0;
    case ReportOutcome::NetworkFailure:
      QIRAMessageBox(kNetworkFailureText, MB_ICONWARNING, 0, m_hWnd);
      work_->RecordFailure();
      Finish();
      return 0;
    case ReportOutcome::SizeMismatch:
      // The download is told to stop before the modal box waits for the user.
      work_->StopDownload();
      QIRAMessageBox(kSizeMismatchText, MB_ICONWARNING, 0, m_hWnd);
      work_->RecordFailure();
      Finish();
      return 0;
    case ReportOutcome::Progress:
      break;
    case ReportOutcome::Complete:
      // The installation runs on its worker; its end comes as kInstallDoneMessage.
      start_.ShowWindow(SW_HIDE);
      break;
  }
  // Progress and Complete both reach this update of the label and the bar.
  percentLabel_.SetWindowText(work_->progress().Percent());
  downloadBar_.SetProgress(work_->progress().Completed());
  return 0;
}

LRESULT CDlgUpdate::OnInstallDone(WPARAM, LPARAM) {
  // The installation records its own outcome, a failed one too.
  if (work_->OnInstallDone() == InstallEnd::Failed && !finishing_)
    QIRAMessageBox(kSizeMismatchText, MB_ICONWARNING, 0, m_hWnd);
  Finish();
  return 0;
}

LRESULT CDlgUpdate::OnTimer(WPARAM id, LPARAM) {
  if (id == kBusyTimer) {
    // Ten steps per tick, capped: 0, 10, and so on up to 100 after ten ticks, where it stays.
    busyValue_ = std::min(busyValue_ + 10, 100);
    busyBar_.SetProgress(busyValue_);
  }
  Default();
  return 0;
}

void CDlgUpdate::OnBackground() {
  // The run goes on out of sight; a double click on the tray icon brings the dialog back.
  AddTrayIcon();
  if (shadow_) ::ShowWindow(shadow_, SW_HIDE);
  ShowWindow(SW_HIDE);
}

LRESULT CDlgUpdate::OnMove(WPARAM wp, LPARAM lp) {
  CImageDialog::OnMove(wp, lp);
  PlaceShadow();
  return 0;
}

LRESULT CDlgUpdate::OnSysCommand(WPARAM wp, LPARAM) {
  // A minimised dialog leaves no shadow behind on the desktop.
  if (shadow_) ::ShowWindow(shadow_, (wp & 0xFFF0) == SC_MINIMIZE ? SW_HIDE : SW_SHOWNOACTIVATE);
  Default();
  return 0;
}

LRESULT CDlgUpdate::OnTrayNotify(WPARAM wp, LPARAM lp) {
  // Only a double click on this dialog's icon restores it; other tray events are ignored.
  if (wp == kTrayIcon && lp == WM_LBUTTONDBLCLK) {
    ShowWindow(SW_SHOW);
    if (shadow_) ::ShowWindow(shadow_, SW_SHOWNOACTIVATE);
    PlaceShadow();
  }
  return 1;
}

LRESULT CDlgUpdate::OnDestroy(WPARAM, LPARAM) {
  // The timer stops with the window, and deleting the icon needs only the window and ID that
  // AddTrayIcon registered.
  KillTimer(m_hWnd, kBusyTimer);
  // No icon outlives the process: the shell would show it until the mouse passes over it.
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = m_hWnd;
  data.uID = kTrayIcon;
  Shell_NotifyIconW(NIM_DELETE, &data);
  Default();
  return 0;
}

// Worker reports, check results and the installation's end arrive here as posted messages
// alongside the window's own.
UI_BEGIN_MESSAGE_MAP(CDlgUpdate, CImageDialog)
UI_ON_COMMAND(kCloseButton, OnClose)
UI_ON_COMMAND(kTitleCloseButton, OnTitleClose)
UI_ON_MESSAGE(WM_LBUTTONDOWN, OnLButtonDown)
UI_ON_COMMAND(kStartButton, OnStart)
UI_ON_CTLCOLOR(OnCtlColor)
UI_ON_MESSAGE(platform::kReportMessage, OnReport)
UI_ON_MESSAGE(WM_TIMER, OnTimer)
UI_ON_COMMAND(kSecondCloseButton, OnSecondClose)
UI_ON_COMMAND(kBackgroundButton, OnBackground)
UI_ON_MESSAGE(WM_MOVE, OnMove)
UI_ON_MESSAGE(WM_SYSCOMMAND, OnSysCommand)
UI_ON_MESSAGE(platform::kTrayMessage, OnTrayNotify)
UI_ON_MESSAGE(WM_DESTROY, OnDestroy)
UI_ON_MESSAGE(platform::kCheckDoneMessage, OnCheckDone)
UI_ON_MESSAGE(platform::kInstallDoneMessage, OnInstallDone)
UI_END_MESSAGE_MAP()
