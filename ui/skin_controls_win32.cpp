// Skinned controls: each attaches to a dialog control, paints itself over its dialog's
// background picture and keeps the control's own text, id and notifications.
#include "platform/windows_header.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/handle.h"
#include "platform/wide.h"
#include "ui/skin.h"

namespace ui {

namespace {

// Window property under which Attach stores the control object, so that DrawSkinnedItem can find
// the object from the window handle alone.
constexpr wchar_t kControlProp[] = L"ui.skin.control";

// Font enumeration callback: marks the face as found and returns 0, which stops the enumeration
// after the first match.
int CALLBACK FaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// Asks GDI, on the screen's device context, whether any font family of this face exists. Names
// longer than LF_FACESIZE - 1 characters are cut, and the zeroed LOGFONT keeps the copy
// terminated.
bool FaceInstalled(const wchar_t* face) {
  HDC dc = GetDC(nullptr);
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  bool found = false;
  EnumFontFamiliesExW(dc, &lf, FaceFound, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

// Paints a control into a memory bitmap over its parent's background, then onto the screen.
void PaintBuffered(CSkinControl& control, HDC target) {
  RECT rc;
  GetClientRect(control.m_hWnd, &rc);
  // A control of zero width or height has nothing to paint, so no bitmap is made for it.
  if (rc.right <= 0 || rc.bottom <= 0) return;
  HDC mem = CreateCompatibleDC(target);
  HBITMAP bmp = CreateCompatibleBitmap(target, rc.right, rc.bottom);
  HGDIOBJ old = SelectObject(mem, bmp);
  // The parent's object pointer sits in DWLP_USER, put there by CDialog::DialogProc. Only an image
  // dialog can give the picture behind the control; any other parent gets the plain button face.
  auto* parent = reinterpret_cast<CDialog*>(GetWindowLongPtrW(GetParent(control.m_hWnd), DWLP_USER));
  if (auto* image = dynamic_cast<CImageDialog*>(parent))
    image->DrawBackground(mem, control.m_hWnd);
  else
    FillRect(mem, &rc, GetSysColorBrush(COLOR_BTNFACE));
  // The control draws over the background in the same client coordinates, and one BitBlt then
  // copies the finished picture, so the screen never shows the background without the control.
  control.Paint(mem, rc);
  BitBlt(target, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
  // The bitmap is selected out before it and the memory DC are deleted.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}

}  // namespace

// Chooses the first installed face from a fixed preference list. The static initialiser checks the
// fonts only on the first call, and every later call returns that choice. When no listed face is
// installed, the first name is returned anyway.
const wchar_t* ChineseFace() {
  static const wchar_t* face = [] {
    for (const wchar_t* f : {L"宋体", L"SimSun", L"NSimSun", L"Microsoft YaHei", L"WenQuanYi Micro Hei"})
      if (FaceInstalled(f)) return f;
    return L"宋体";
  }();
  return face;
}

// The dialog's font with the changes a label asks for.
static HFONT MakeFont(HWND control, bool bold, bool underline, int height, int weight) {
  LOGFONTW lf{};
  // Starts from the parent dialog's font so that labels match the template. Without a font, or
  // when its LOGFONT can't be read, a 12-pixel height is used.
  HFONT base = reinterpret_cast<HFONT>(SendMessageW(GetParent(control), WM_GETFONT, 0, 0));
  if (!base || !GetObjectW(base, sizeof(lf), &lf)) {
    lf.lfHeight = -12;
    lf.lfCharSet = GB2312_CHARSET;
  }
  // The face is always replaced, and the charset is reset to DEFAULT_CHARSET so that the face name
  // decides the font, whatever charset the base font had.
  wcsncpy(lf.lfFaceName, ChineseFace(), LF_FACESIZE - 1);
  lf.lfCharSet = DEFAULT_CHARSET;
  // A positive height asks for that character height in pixels, as a negative lfHeight (14 gives
  // -14). A height of 0 keeps the base height.
  if (height > 0) lf.lfHeight = -height;
  // Bold overrides any weight. A weight of 0 gives FW_NORMAL rather than the base font's weight.
  lf.lfWeight = bold ? FW_BOLD : (weight > 0 ? weight : FW_NORMAL);
  lf.lfUnderline = underline ? TRUE : FALSE;
  lf.lfQuality = ANTIALIASED_QUALITY;
  return CreateFontIndirectW(&lf);
}

// Undoes Attach when the window still exists, so the subclass procedure never reaches a destroyed
// object.
CSkinControl::~CSkinControl() {
  if (m_hWnd) {
    RemoveWindowSubclass(m_hWnd, SubclassProc, 1);
    RemovePropW(m_hWnd, kControlProp);
  }
}

bool CSkinControl::Attach(HWND control) {
  // Refuses a null handle and a second attach. Attaching again to the same window reports true,
  // attaching to another window reports false, and the first binding stays.
  if (!control || m_hWnd) return m_hWnd == control && control;
  m_hWnd = control;
  SetPropW(control, kControlProp, this);
  // Subclass id 1 carries this object as reference data, which SubclassProc reads; the property
  // serves DrawSkinnedItem.
  SetWindowSubclass(control, SubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
  // Runs after the subclass is in place, so a derived control can change the window's style.
  OnAttach();
  return true;
}

void CSkinControl::ShowWindow(int cmd) {
  if (m_hWnd) ::ShowWindow(m_hWnd, cmd);
}

bool CSkinControl::IsWindowVisible() const { return m_hWnd && ::IsWindowVisible(m_hWnd); }

void CSkinControl::SetWindowText(const std::string& utf8) {
  if (m_hWnd) ::SetWindowTextW(m_hWnd, platform::Widen(utf8).c_str());
}

std::string CSkinControl::GetWindowText() const {
  if (!m_hWnd) return {};
  int n = GetWindowTextLengthW(m_hWnd);
  // One extra character makes room for the terminator. The string is then cut to the length
  // actually copied, or to 0 when the call fails.
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  n = ::GetWindowTextW(m_hWnd, text.data(), n + 1);
  text.resize(static_cast<size_t>(std::max(n, 0)));
  return platform::Narrow(text);
}

void CSkinControl::Invalidate() {
  // No erase, because the buffered paint covers every pixel.
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, FALSE);
}

bool CSkinControl::OnControlMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

LRESULT CALLBACK CSkinControl::SubclassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR ref) {
  auto* self = reinterpret_cast<CSkinControl*>(ref);
  LRESULT result = 0;
  // On the window's last message the object drops its subclass, property and handle, so its
  // destructor has nothing left to undo.
  if (msg == WM_NCDESTROY) {
    RemoveWindowSubclass(h, SubclassProc, 1);
    RemovePropW(h, kControlProp);
    self->m_hWnd = nullptr;
    return DefSubclassProc(h, msg, wp, lp);
  }
  // A derived control sees each message first and may take it over, as CImageButtonX does for
  // WM_PAINT.
  if (self->OnControlMessage(msg, wp, lp, result)) return result;
  switch (msg) {
    case WM_ERASEBKGND:
      // Erasing is skipped because PaintBuffered fills the whole client area, which avoids
      // flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      PaintBuffered(*self, dc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      // WM_PRINTCLIENT brings the target device context in wp.
      PaintBuffered(*self, reinterpret_cast<HDC>(wp));
      return 0;
    default:
      return DefSubclassProc(h, msg, wp, lp);
  }
}

// ---- CImageButtonX

void CImageButtonX::OnAttach() {
  LONG_PTR style = GetWindowLongPtrW(m_hWnd, GWL_STYLE);
  // Replaces the button-type bits with BS_OWNERDRAW, so the dialog gets WM_DRAWITEM.
  // CImageDialog::OnDrawItem then hands it to DrawSkinnedItem.
  SetWindowLongPtrW(m_hWnd, GWL_STYLE, (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_OWNERDRAW);
}

bool CImageButtonX::SetImages(UINT normal, UINT hover, UINT pressed, HMODULE module) {
  // Each image is loaded even when an earlier one failed. The result is true only when all three
  // loaded.
  bool ok = module && normal_.LoadPng(module, normal);
  ok = module && hover_.LoadPng(module, hover) && ok;
  ok = module && pressed_.LoadPng(module, pressed) && ok;
  Invalidate();
  return ok;
}

void CImageButtonX::SetTextColor(int show, COLORREF colour) {
  showText_ = show != 0;
  textColour_ = colour;
  Invalidate();
}

bool CImageButtonX::OnControlMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_MOUSEMOVE:
      // The first move over the button asks for a single WM_MOUSELEAVE. Later moves change nothing
      // until the leave message resets the hover state.
      if (!hover_state_) {
        hover_state_ = true;
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, m_hWnd, 0};
        TrackMouseEvent(&track);
        Invalidate();
      }
      break;
    case WM_MOUSELEAVE:
      hover_state_ = false;
      Invalidate();
      break;
    case WM_ERASEBKGND:
      result = 1;
      return true;
    case WM_PAINT:
      // Owner-drawn: the button's own painting asks the dialog, which calls Paint.
      result = DefSubclassProc(m_hWnd, msg, wp, lp);
      return true;
    default:
      break;
  }
  // Mouse messages return false, so the button's own procedure still gets them and keeps its click
  // behaviour.
  return false;
}

void CImageButtonX::Paint(HDC dc, const RECT& rc) {
  // The pushed state is read from the button itself. A missing pressed or hover image falls back
  // to the next one, ending at normal.
  bool pressed = (SendMessageW(m_hWnd, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
  const CImage& image = pressed && !pressed_.Empty() ? pressed_ : hover_state_ && !hover_.Empty() ? hover_ : normal_;
  if (!image.Empty()) {
    image.Draw(dc, rc);
  } else if (normal_.Empty()) {
    // No images (their library is missing): a plain flat button keeps it usable.
    DrawFrameControl(dc, const_cast<RECT*>(&rc), DFC_CAPTION, DFCS_CAPTIONCLOSE | (pressed ? DFCS_PUSHED : 0));
  }
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(m_hWnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(m_hWnd, text.data(), static_cast<int>(text.size()))));
  if (showText_ && !text.empty()) {
    platform::GdiObject font(MakeFont(m_hWnd, false, false, 0, 0));
    HGDIOBJ old = SelectObject(dc, font.get());
    SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, textColour_);
    RECT r = rc;
    // Pressed text is moved one pixel right and down.
    if (pressed) OffsetRect(&r, 1, 1);
    DrawTextW(dc, text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
  }
}

// ---- CStaticText

void CStaticText::SetTextColor(COLORREF colour) {
  colour_ = colour;
  Invalidate();
}
void CStaticText::SetBold(bool bold) {
  bold_ = bold;
  Invalidate();
}
void CStaticText::SetAlignment(int alignment) {
  align_ = alignment;
  Invalidate();
}
void CStaticText::SetFontSize(int height, int weight) {
  height_ = height;
  weight_ = weight;
  Invalidate();
}
void CStaticText::SetMultiLine(bool multi) {
  multi_ = multi;
  Invalidate();
}
void CStaticText::SetUnderline(bool underline) {
  underline_ = underline;
  Invalidate();
}

bool CStaticText::OnControlMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_SETTEXT) {
    // The static's own handler paints at once in its plain look; store the text only and
    // repaint through the parent so the picture behind shows through.
    result = DefWindowProcW(m_hWnd, msg, wp, lp);
    RECT rc;
    GetWindowRect(m_hWnd, &rc);
    // Converts the label's screen rectangle to the parent's client coordinates. The parent then
    // repaints the picture under the label with erasing, and the label repaints itself without.
    MapWindowPoints(nullptr, GetParent(m_hWnd), reinterpret_cast<POINT*>(&rc), 2);
    InvalidateRect(GetParent(m_hWnd), &rc, TRUE);
    InvalidateRect(m_hWnd, nullptr, FALSE);
    return true;
  }
  return false;
}

void CStaticText::Paint(HDC dc, const RECT& rc) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(m_hWnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(m_hWnd, text.data(), static_cast<int>(text.size()))));
  // An empty label draws nothing over the background.
  if (text.empty()) return;
  // A new font is made for each paint; GdiObject releases it after the old font is selected back.
  platform::GdiObject font(MakeFont(m_hWnd, bold_, underline_, height_, weight_));
  HGDIOBJ old = SelectObject(dc, font.get());
  SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, colour_);
  // Alignment 1 centres and 2 aligns right; any other value aligns left.
  UINT format = DT_NOPREFIX | (align_ == 1 ? DT_CENTER : align_ == 2 ? DT_RIGHT : DT_LEFT);
  // Multi-line text wraps at words from the top. Single-line text is centred vertically.
  format |= multi_ ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER;
  RECT r = rc;
  DrawTextW(dc, text.c_str(), -1, &r, format);
  SelectObject(dc, old);
}

// ---- CPillar and CProgressBar

void CPillar::SetRange(int low, int high) {
  // No order is enforced here. CProgressBar::Paint draws no fill when high is not above low.
  low_ = low;
  high_ = high;
  Invalidate();
}

void CPillar::SetProgress(int value) {
  value_ = value;
  Invalidate();
}

bool CProgressBar::SetBmpResource(UINT track, UINT fill, UINT leftCap, UINT rightCap, HMODULE module) {
  // As in SetImages, every bitmap is tried, and the result is true only when all four loaded.
  bool ok = track_.LoadBitmap(module, track);
  ok = fill_.LoadBitmap(module, fill) && ok;
  ok = left_.LoadBitmap(module, leftCap) && ok;
  ok = right_.LoadBitmap(module, rightCap) && ok;
  Invalidate();
  return ok;
}

void CProgressBar::Paint(HDC dc, const RECT& rc) {
  // The bar is as tall as the track bitmap, or 16 pixels without one, but never taller than the
  // control, and it is centred vertically. For example, a 20-pixel control with a 10-pixel track
  // gives top 5 and bottom 15.
  int h = std::min<int>(rc.bottom - rc.top, track_.Empty() ? 16 : track_.Height());
  RECT bar{rc.left, rc.top + (rc.bottom - rc.top - h) / 2, rc.right, 0};
  bar.bottom = bar.top + h;
  track_.Draw(dc, bar);
  int span = high_ - low_;
  if (span <= 0) return;
  // Values outside the range are clamped, and the 64-bit product avoids overflow. For example,
  // range 0..100, value 40 and width 300 give w = 40*300/100 = 120.
  int value = std::clamp(value_, low_, high_);
  int w = static_cast<int>(static_cast<long long>(value - low_) * (bar.right - bar.left) / span);
  if (w <= 0) return;
  RECT filled{bar.left, bar.top, bar.left + w, bar.bottom};
  // The left cap's width is used for both ends.
  int cap = left_.Empty() ? 0 : left_.Width();
  // When the fill is too narrow for both caps plus one pixel, only the fill is drawn. For example,
  // a cap of 3 needs w of at least 7.
  if (w < 2 * cap + 1) {
    fill_.Draw(dc, filled);
    return;
  }
  // Left cap, middle fill, right cap: the caps keep their width at both ends of the filled part.
  left_.Draw(dc, RECT{filled.left, filled.top, filled.left + cap, filled.bottom});
  fill_.Draw(dc, RECT{filled.left + cap, filled.top, filled.right - cap, filled.bottom});
  right_.Draw(dc, RECT{filled.right - cap, filled.top, filled.right, filled.bottom});
}

// ---- CPNGPicture

bool CPNGPicture::SetPicture(UINT id, HMODULE module) {
  bool ok = picture_.LoadPng(module, id);
  Invalidate();
  return ok;
}

void CPNGPicture::Paint(HDC dc, const RECT& rc) { picture_.Draw(dc, rc); }

// The owner-drawn buttons of a dialog draw here (called for WM_DRAWITEM).
void DrawSkinnedItem(const DRAWITEMSTRUCT& item) {
  // Finds the object through the property set by Attach; a button that was never attached is left
  // undrawn.
  auto* control = static_cast<CSkinControl*>(GetPropW(item.hwndItem, kControlProp));
  if (control) PaintBuffered(*control, item.hDC);
}

}  // namespace ui
