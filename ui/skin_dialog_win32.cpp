// The dialog base with its message-map dispatch, and the picture, title and shadow dialogs.
#include "platform/windows_header.h"

#include <atomic>
#include <vector>

#include "platform/wide.h"
#include "ui/skin.h"

namespace ui {

// Declared here because skin.h does not declare it; it is defined in skin_controls_win32.cpp.
void DrawSkinnedItem(const DRAWITEMSTRUCT& item);
bool PremultipliedPixels(const CImage& image, int w, int h, void* bits);

// ---- CDialog

CDialog::CDialog(UINT templateId, HWND parent) : templateId_(templateId), parent_(parent) {}

CDialog::~CDialog() {
  // A window still open when the object goes is destroyed, so the window never points to a freed
  // object.
  if (m_hWnd) DestroyWindow();
}

INT_PTR CDialog::DoModal() {
  // The object pointer travels as the init parameter, and DialogProc stores it on WM_INITDIALOG.
  // The call returns the EndDialog code, or -1 when the dialog could not be created.
  return DialogBoxParamW(ResourceModule(), MAKEINTRESOURCEW(templateId_), parent_, DialogProc,
                         reinterpret_cast<LPARAM>(this));
}

bool CDialog::Create(UINT templateId, HWND parent) {
  templateId_ = templateId;
  parent_ = parent;
  // Modeless: returns as soon as the window exists, from the same ResourceModule templates as
  // DoModal.
  return CreateDialogParamW(ResourceModule(), MAKEINTRESOURCEW(templateId), parent, DialogProc,
                            reinterpret_cast<LPARAM>(this)) != nullptr;
}

void CDialog::DestroyWindow() {
  if (m_hWnd) ::DestroyWindow(m_hWnd);
}

void CDialog::EndDialog(INT_PTR code) {
  if (m_hWnd) ::EndDialog(m_hWnd, code);
}

HWND CDialog::GetDlgItem(int id) const { return m_hWnd ? ::GetDlgItem(m_hWnd, id) : nullptr; }

void CDialog::SetWindowText(const std::string& utf8) {
  if (m_hWnd) ::SetWindowTextW(m_hWnd, platform::Widen(utf8).c_str());
}

void CDialog::ShowWindow(int cmd) {
  if (m_hWnd) ::ShowWindow(m_hWnd, cmd);
}

void CDialog::Invalidate(bool erase) {
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, erase ? TRUE : FALSE);
}

void CDialog::FitTemplateTo(int dluWidth, int dluHeight, int width, int height) {
  if (!m_hWnd) return;
  RECT t{0, 0, dluWidth, dluHeight};
  // MapDialogRect turns the template size into pixels with the dialog's current font, the same
  // scale at which the controls were already laid out.
  MapDialogRect(m_hWnd, &t);
  if (t.right <= 0 || t.bottom <= 0) return;
  // Scale factors from template pixels to the wanted size. For example, a template mapping to 300
  // pixels fitted to 450 gives fx 1.5, so a control spanning 100..160 moves to 150..240.
  const double fx = static_cast<double>(width) / t.right, fy = static_cast<double>(height) / t.bottom;
  for (HWND child = GetWindow(m_hWnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT rc;
    GetWindowRect(child, &rc);
    MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
    // Each edge is scaled and rounded separately, so controls that share an edge keep sharing it.
    const int left = static_cast<int>(rc.left * fx + 0.5), top = static_cast<int>(rc.top * fy + 0.5);
    const int right = static_cast<int>(rc.right * fx + 0.5), bottom = static_cast<int>(rc.bottom * fy + 0.5);
    SetWindowPos(child, nullptr, left, top, right - left, bottom - top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

BOOL CDialog::OnInitDialog() {
  // Binding happens here, after the window and its controls exist. Returning TRUE lets the system
  // set the default focus.
  DoDataExchange();
  return TRUE;
}

const MessageMap* CDialog::GetMessageMap() const {
  // The end of every map chain: no rows and no base.
  static const MessageMap map{nullptr, nullptr, 0};
  return &map;
}

void CDialog::BindControl(int id, CSkinControl& control) { control.Attach(GetDlgItem(id)); }

void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

INT_PTR CALLBACK CDialog::DialogProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  CDialog* self = nullptr;
  // WM_INITDIALOG is the first message that carries the object. Messages before it find 0 in
  // DWLP_USER and return FALSE, which leaves them to the default handling.
  if (msg == WM_INITDIALOG) {
    self = reinterpret_cast<CDialog*>(lp);
    SetWindowLongPtrW(h, DWLP_USER, lp);
    self->m_hWnd = h;
  } else {
    self = reinterpret_cast<CDialog*>(GetWindowLongPtrW(h, DWLP_USER));
  }
  if (!self) return FALSE;
  INT_PTR result = self->Dispatch(msg, wp, lp);
  // After the last message the link is cleared on both sides, so neither the window nor the object
  // refers to the other.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(h, DWLP_USER, 0);
    self->m_hWnd = nullptr;
  }
  return result;
}

// Finds the first row for the message in this class's map, then in its bases' maps.
INT_PTR CDialog::Dispatch(UINT msg, WPARAM wp, LPARAM lp) {
  // OnInitDialog's result goes straight back to the system.
  if (msg == WM_INITDIALOG) return OnInitDialog();
  // The WM_CTLCOLOR* messages are consecutive from MSGBOX to STATIC, so msg - WM_CTLCOLORMSGBOX is
  // the CTLCOLOR_* kind. For example, WM_CTLCOLORSTATIC gives 6.
  bool ctlColor = msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC;
  // A derived class's rows are searched before its base's, and the first matching row wins, so
  // derived handlers override base ones.
  for (const MessageMap* map = GetMessageMap(); map; map = map->base) {
    for (size_t i = 0; i < map->count; ++i) {
      const MessageEntry& e = map->entries[i];
      switch (e.kind) {
        case EntryKind::Command:
          // Clicks, menu items and accelerators carry the notification codes 0 and 1.
          if (msg == WM_COMMAND && LOWORD(wp) == e.id && HIWORD(wp) <= 1) {
            (this->*e.onCommand)();
            return TRUE;
          }
          break;
        case EntryKind::CtlColor:
          // For these messages the system uses the brush returned from the dialog procedure
          // directly, not DWLP_MSGRESULT.
          if (ctlColor)
            return reinterpret_cast<INT_PTR>(
                (this->*e.onCtlColor)(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp), msg - WM_CTLCOLORMSGBOX));
          break;
        case EntryKind::Message:
          if (msg == e.message) {
            // A handler calls Default() to set passOn_, and FALSE then lets the default dialog
            // handling run as well. Otherwise the handler's result goes into DWLP_MSGRESULT, where
            // a dialog procedure leaves message results.
            passOn_ = false;
            LRESULT r = (this->*e.onMessage)(wp, lp);
            if (passOn_) return FALSE;
            if (m_hWnd) SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, r);
            return TRUE;
          }
          break;
      }
    }
  }
  // Without a matching row, IDOK and IDCANCEL (Enter, Esc or the close box) end the dialog through
  // the virtual handlers.
  if (msg == WM_COMMAND && HIWORD(wp) <= 1) {
    if (LOWORD(wp) == IDOK) {
      OnOK();
      return TRUE;
    }
    if (LOWORD(wp) == IDCANCEL) {
      OnCancel();
      return TRUE;
    }
  }
  return FALSE;
}

// ---- CImageDialog

CImageDialog::CImageDialog(UINT templateId, HWND parent) : CDialog(templateId, parent) {}
CImageDialog::~CImageDialog() = default;

bool CImageDialog::SetBackPicture(int kind, UINT id, HMODULE module, bool) {
  // Only kind 2, a PNG resource, is handled. Other kinds return false and leave the current
  // picture.
  if (kind != 2) return false;
  bool ok = back_.LoadPng(module, id);
  // A failed load resets the id to 0, which CTitleDialog reads as having no picture.
  backId_ = ok ? id : 0;
  Invalidate(true);
  return ok;
}

void CImageDialog::SetBackGroupWindow(HWND) {}

void CImageDialog::PaintBackground(HDC dc, const RECT& client) {
  if (back_.Empty())
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  else
    back_.Draw(dc, client);
}

void CImageDialog::DrawBackground(HDC dc, HWND child) {
  RECT client, rc;
  GetClientRect(m_hWnd, &client);
  GetWindowRect(child, &rc);
  MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
  // Paint the whole background shifted so that the child's part lands at 0, 0.
  POINT origin;
  // Moving the viewport back by the child's offset puts the child's part of the picture at 0,0 in
  // dc. For example, a child at 40,30 gets an origin of -40,-30. The clip, in device units, limits
  // drawing to the child's size.
  SetViewportOrgEx(dc, -rc.left, -rc.top, &origin);
  HRGN clip = CreateRectRgn(0, 0, rc.right - rc.left, rc.bottom - rc.top);
  SelectClipRgn(dc, clip);
  PaintBackground(dc, client);
  // Clip and origin are restored, so the control's Paint runs in plain client coordinates.
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
  SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
}

// Erasing is left to OnPaint, which covers the whole client area.
LRESULT CImageDialog::OnEraseBkgnd(WPARAM, LPARAM) { return 1; }

LRESULT CImageDialog::OnPaint(WPARAM, LPARAM) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  RECT client;
  GetClientRect(m_hWnd, &client);
  // Double buffer: the background is drawn off screen and copied in one step; the controls paint
  // themselves.
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, client.right, client.bottom);
  HGDIOBJ old = SelectObject(mem, bmp);
  PaintBackground(mem, client);
  BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  EndPaint(m_hWnd, &ps);
  return 0;
}

LRESULT CImageDialog::OnDrawItem(WPARAM, LPARAM lp) {
  auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
  // Only button items are drawn here; other owner-drawn kinds go to the default handling.
  if (!item || item->CtlType != ODT_BUTTON) {
    Default();
    return 0;
  }
  DrawSkinnedItem(*item);
  // TRUE in DWLP_MSGRESULT tells the system the item was drawn.
  return TRUE;
}

LRESULT CImageDialog::OnMove(WPARAM, LPARAM) {
  // Does nothing of its own: Default lets the dialog's normal handling run.
  Default();
  return 0;
}

HBRUSH CImageDialog::OnCtlColor(HDC dc, HWND, UINT kind) {
  // The null brush paints no background, and static labels get transparent text, so the picture
  // shows through behind them.
  if (kind == CTLCOLOR_STATIC) SetBkMode(dc, TRANSPARENT);
  return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

UI_BEGIN_MESSAGE_MAP(CImageDialog, CDialog)
UI_ON_MESSAGE(WM_ERASEBKGND, OnEraseBkgnd)
UI_ON_MESSAGE(WM_PAINT, OnPaint)
UI_ON_MESSAGE(WM_DRAWITEM, OnDrawItem)
UI_ON_MESSAGE(WM_MOVE, OnMove)
UI_ON_CTLCOLOR(OnCtlColor)
UI_END_MESSAGE_MAP()

// ---- CTitleDialog

namespace {
// The one title colour shared by every title dialog in the process; it is atomic, so threads can
// read and set it without a lock.
std::atomic<COLORREF> titleColour{RGB(0, 101, 178)};
}

CTitleDialog::CTitleDialog(UINT templateId, HWND parent) : CImageDialog(templateId, parent) {}

void CTitleDialog::SetNewRGB(int r, int g, int b) {
  // Each value is cut to its low byte, so 300 becomes 44.
  titleColour.store(RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b)));
}

COLORREF CTitleDialog::GetTitleRGB() { return titleColour.load(); }

void CTitleDialog::PaintBackground(HDC dc, const RECT& client) {
  // A loaded background picture takes over. Without one, the dialog gets a light face, a title
  // band and a one-pixel frame in the title colour.
  if (BackPictureId() != 0) {
    CImageDialog::PaintBackground(dc, client);
    return;
  }
  HBRUSH face = CreateSolidBrush(RGB(244, 249, 253));
  FillRect(dc, &client, face);
  DeleteObject(face);
  HBRUSH title = CreateSolidBrush(GetTitleRGB());
  RECT band{client.left, client.top, client.right, client.top + kTitleHeight};
  FillRect(dc, &band, title);
  FrameRect(dc, &client, title);
  DeleteObject(title);
}

LRESULT CTitleDialog::OnLButtonDown(WPARAM, LPARAM lp) {
  // HIWORD(lp) is the client y, read as signed. A press within the top kTitleHeight pixels is
  // posted again as a caption press, so the system drags the window after this message returns.
  if (static_cast<short>(HIWORD(lp)) < kTitleHeight)
    PostMessageW(m_hWnd, WM_NCLBUTTONDOWN, HTCAPTION, lp);
  Default();
  return 0;
}

UI_BEGIN_MESSAGE_MAP(CTitleDialog, CImageDialog)
UI_ON_MESSAGE(WM_LBUTTONDOWN, OnLButtonDown)
UI_END_MESSAGE_MAP()

// ---- CShadowDialog

CShadowDialog::CShadowDialog(UINT templateId, HWND parent) : CDialog(templateId, parent) {}
CShadowDialog::~CShadowDialog() = default;

BOOL CShadowDialog::OnInitDialog() {
  // A picture only: no activation, no taskbar button, the mouse passes through to what is below.
  LONG_PTR ex = GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE);
  // Layered for per-pixel alpha, and also click-through, never activated and without a taskbar
  // button.
  SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE,
                    ex | WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW);
  return CDialog::OnInitDialog();
}

bool CShadowDialog::SetBackPicture(UINT id, HMODULE module) {
  bool ok = picture_.LoadPng(module, id);
  // Clearing the drawn size makes Redraw rebuild even when the window size is unchanged.
  drawn_ = SIZE{0, 0};
  Redraw();
  return ok;
}

void CShadowDialog::Redraw() {
  if (!m_hWnd || picture_.Empty()) return;
  RECT rc;
  GetWindowRect(m_hWnd, &rc);
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  // A move without a resize keeps the layered content as it is.
  if (w <= 0 || h <= 0 || (w == drawn_.cx && h == drawn_.cy)) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib && PremultipliedPixels(picture_, w, h, bits)) {
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, dib);
    SIZE size{w, h};
    POINT from{0, 0};
    // AC_SRC_ALPHA makes the system use the bitmap's own alpha, which it expects premultiplied;
    // 255 adds no further fading.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // The size is recorded only on success, so a failed update is tried again on the next position
    // change.
    if (UpdateLayeredWindow(m_hWnd, screen, nullptr, &size, mem, &from, 0, &blend, ULW_ALPHA))
      drawn_ = size;
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  if (dib) DeleteObject(dib);
  ReleaseDC(nullptr, screen);
}

LRESULT CShadowDialog::OnWindowPosChanged(WPARAM, LPARAM) {
  // The picture is redrawn first; Default then lets the normal handling of the position change run
  // too.
  Redraw();
  Default();
  return 0;
}

UI_BEGIN_MESSAGE_MAP(CShadowDialog, CDialog)
UI_ON_MESSAGE(WM_WINDOWPOSCHANGED, OnWindowPosChanged)
UI_END_MESSAGE_MAP()

// ---- QIRAMessageBox

int QIRAMessageBox(const std::string& text, UINT style, UINT, HWND owner, const std::string& caption,
                   const std::string&, const std::string&) {
  // An empty caption gets a fixed default title.
  std::wstring title = platform::Widen(caption.empty() ? std::string("提示") : caption);
  // A warning with a single OK button, whatever button bits the style carries.
  UINT flags = (style & MB_ICONMASK) | MB_OK | MB_SETFOREGROUND | (owner ? 0u : MB_TOPMOST);
  // Only the icon bits of style are kept, and an ownerless box is made topmost. The result is
  // MessageBoxW's code: IDOK, or 0 when the box could not be shown.
  return MessageBoxW(owner, platform::Widen(text).c_str(), title.c_str(), flags);
}

}  // namespace ui
