#include "ui/dlg_notify.h"

#include <shellapi.h>

#include <cwchar>

#include "platform/handle.h"
#include "platform/wide.h"
#include "ui/notice.h"
#include "ui/resource_ids.h"

namespace ui {
namespace {

enum : int {
  kTemplate = IDD_NOTICE,
  kIdClose = IDC_NOTICE_CLOSE,
  kIdNextTime = IDC_NOTICE_NEXT_TIME,
  kIdInstallNow = IDC_NOTICE_INSTALL_NOW,
  kIdCurrent = IDC_NOTICE_CURRENT,
  kIdHeadline = IDC_NOTICE_HEADLINE,
  kIdNew = IDC_NOTICE_NEW,
  kIdLink = IDC_NOTICE_LINK,
  kIdTitle = IDC_NOTICE_TITLE,
};

// Images of the green text buttons in the program's own resources.
constexpr UINT kGreenNormal = IDP_GREEN_NORMAL, kGreenHover = IDP_GREEN_HOVER, kGreenPressed = IDP_GREEN_PRESSED;
// Images of the close button in the resource library.
constexpr UINT kCloseNormal = IDP_TITLE_CLOSE_NORMAL, kCloseHover = IDP_TITLE_CLOSE_HOVER,
               kClosePressed = IDP_TITLE_CLOSE_PRESSED;

constexpr COLORREF kVersionColour = RGB(13, 61, 102);
constexpr COLORREF kHeadlineColour = RGB(18, 140, 5);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The resource library beside the updater, loaded once for the rest of the process. Only its
// pictures are used, so it is mapped as data: none of its code runs, and it is looked for in
// the application folder only, never along the search path.
HMODULE ResourceLibrary() {
  static platform::Module library([] {
    std::wstring path(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"QIRAResource_V9.dll";
    return LoadLibraryExW(path.c_str(), nullptr,
                          LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  }());
  return library.get();
}

}  // namespace

CDlgNotify::CDlgNotify() : CTitleDialog(kTemplate, nullptr), m_resourceLibrary(ResourceLibrary()) {}

CDlgNotify::~CDlgNotify() = default;

UI_BEGIN_MESSAGE_MAP(CDlgNotify, CTitleDialog)
  UI_ON_COMMAND(kIdInstallNow, OnInstallNow)
  UI_ON_COMMAND(kIdNextTime, OnNextTime)
  UI_ON_COMMAND(kIdClose, OnCloseButton)
  UI_ON_CTLCOLOR(OnCtlColor)
  UI_ON_MESSAGE(WM_LBUTTONDOWN, OnLButtonDown)
  UI_ON_COMMAND(kIdLink, OnOpenWebsite)
  UI_ON_MESSAGE(WM_SETCURSOR, OnSetCursor)
UI_END_MESSAGE_MAP()

void CDlgNotify::DoDataExchange() {
  CTitleDialog::DoDataExchange();
  BindControl(kIdInstallNow, m_btnInstallNow);
  BindControl(kIdNextTime, m_btnNextTime);
  BindControl(kIdClose, m_btnClose);
  BindControl(kIdCurrent, m_txtCurrent);
  BindControl(kIdNew, m_txtNew);
  BindControl(kIdTitle, m_txtTitle);
  BindControl(kIdHeadline, m_txtHeadline);
  BindControl(kIdLink, m_txtLink);
  m_txtCurrent.SetWindowText(m_strCurrentVersion);
  m_txtNew.SetWindowText(m_strNewVersion);
}

BOOL CDlgNotify::OnInitDialog() {
  CTitleDialog::OnInitDialog();
  // The title lies in a window without caption; its text lets the notice be found by name.
  SetWindowText("升级通知");

  m_txtTitle.SetTextColor(kWhite);
  m_txtTitle.SetBold(true);
  m_txtHeadline.SetTextColor(kHeadlineColour);
  m_txtHeadline.SetBold(true);

  for (CImageButtonX* button : {&m_btnNextTime, &m_btnInstallNow}) {
    button->SetImages(kGreenNormal, kGreenHover, kGreenPressed, ResourceModule());
    button->SetTextColor(1, kWhite);
    button->ShowText(true);
  }
  // Without the resource library the close button keeps its plain face and still works.
  if (m_resourceLibrary) m_btnClose.SetImages(kCloseNormal, kCloseHover, kClosePressed, m_resourceLibrary);
  m_btnClose.ShowText(false);

  for (CStaticText* label : {&m_txtCurrent, &m_txtNew}) {
    label->SetTextColor(kVersionColour);
    label->SetBold(true);
  }

  m_txtLink.SetTextColor(kVersionColour);
  m_txtLink.SetUnderline(true);
  m_txtLink.ShowWindow(IsWebAddress(m_strWebsite) ? SW_SHOW : SW_HIDE);

  SetCaptionFont();
  Place();
  return TRUE;
}

void CDlgNotify::SetCaptionFont() {
  LOGFONTW lf{};
  HFONT base = reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
  if (!base || !GetObjectW(base, sizeof lf, &lf)) lf.lfHeight = -13;
  // The template's face may be missing; a face with Chinese glyphs keeps the captions legible.
  wcsncpy(lf.lfFaceName, ChineseFace(), LF_FACESIZE - 1);
  lf.lfCharSet = DEFAULT_CHARSET;
  m_captionFont.reset(CreateFontIndirectW(&lf));
  if (!m_captionFont) return;
  const auto font = reinterpret_cast<WPARAM>(m_captionFont.get());
  for (HWND child = GetWindow(m_hWnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (int id = GetDlgCtrlID(child); id == -1 || id == 0xFFFF) SendMessageW(child, WM_SETFONT, font, FALSE);
}

void CDlgNotify::Place() {
  RECT own{}, desktop{}, work{};
  GetWindowRect(m_hWnd, &own);
  GetWindowRect(GetDesktopWindow(), &desktop);
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) work = desktop;
  auto toScreen = [](const RECT& r) { return ScreenRect{r.left, r.top, r.right, r.bottom}; };

  ScreenRect bar;
  bool hasBar = false;
  if (HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr)) {
    RECT r{};
    hasBar = GetWindowRect(tray, &r) != FALSE;
    bar = toScreen(r);
  }
  const int w = own.right - own.left, h = own.bottom - own.top;
  ScreenRect at = PlaceNotice(w, h, toScreen(desktop), hasBar ? &bar : nullptr, toScreen(work));
  MoveWindow(m_hWnd, at.left, at.top, w, h, TRUE);
}

void CDlgNotify::OnInstallNow() { EndDialog(kNoticeInstallNow); }

void CDlgNotify::OnNextTime() { EndDialog(kNoticeLater); }

void CDlgNotify::OnCloseButton() { EndDialog(kNoticeLater); }

HBRUSH CDlgNotify::OnCtlColor(HDC dc, HWND control, UINT kind) {
  HBRUSH brush = CImageDialog::OnCtlColor(dc, control, kind);
  if (kind == CTLCOLOR_STATIC) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kVersionColour);
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  }
  return brush;
}

LRESULT CDlgNotify::OnLButtonDown(WPARAM wp, LPARAM lp) { return CTitleDialog::OnLButtonDown(wp, lp); }

void CDlgNotify::OnOpenWebsite() {
  // Only a web address goes to the shell: a path or another scheme could start a program.
  if (!IsWebAddress(m_strWebsite)) return;
  ShellExecuteW(nullptr, L"open", platform::Widen(m_strWebsite).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

LRESULT CDlgNotify::OnSetCursor(WPARAM wp, LPARAM lp) {
  if (reinterpret_cast<HWND>(wp) == m_txtLink.GetSafeHwnd() && m_txtLink.IsWindowVisible()) {
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return TRUE;
  }
  Default();
  (void)lp;
  return FALSE;
}

}  // namespace ui
