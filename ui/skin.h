// The skinned-controls layer (Windows only): a dialog base whose message map dispatches to member
// functions, dialogs with a background picture, a title area or a per-pixel-alpha shadow, and
// the image buttons, text labels, bars and pictures drawn over them. Plain Win32 and GDI+.
#pragma once
#include "platform/windows_header.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <string>

namespace ui {

class CDialog;

using MsgHandler = LRESULT (CDialog::*)(WPARAM, LPARAM);
using CmdHandler = void (CDialog::*)();
// nCtlColor is the CTLCOLOR_* kind (CTLCOLOR_STATIC = 6).
using CtlColorHandler = HBRUSH (CDialog::*)(HDC, HWND, UINT);

enum class EntryKind { Message, Command, CtlColor };

// One row of a message map: a window message, a command from control id, or WM_CTLCOLOR*.
struct MessageEntry {
  EntryKind kind;
  UINT message;
  UINT id;
  MsgHandler onMessage;
  CmdHandler onCommand;
  CtlColorHandler onCtlColor;
};

struct MessageMap {
  const MessageMap* base;  // searched after this map's own rows
  const MessageEntry* entries;
  size_t count;
};

// The module that holds the program's own dialog templates, pictures, bitmaps and icon.
HMODULE ResourceModule();

// Loads an image resource (PNG of resource type "PNG", or a BITMAP) for drawing with GDI+.
class CImage {
 public:
  CImage();
  ~CImage();
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;
  bool LoadPng(HMODULE module, UINT id);
  bool LoadBitmap(HMODULE module, UINT id);
  bool Empty() const;
  int Width() const;
  int Height() const;
  // Draws the whole picture stretched to rc (alpha kept).
  void Draw(HDC dc, const RECT& rc) const;
  // Draws the part src of the picture into dst.
  void DrawPart(HDC dc, const RECT& dst, const RECT& src) const;
  struct Impl;
  Impl* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

// Base of every skinned control: attaches to a dialog's control and paints it itself.
class CSkinControl {
 public:
  CSkinControl() = default;
  virtual ~CSkinControl();
  CSkinControl(const CSkinControl&) = delete;
  CSkinControl& operator=(const CSkinControl&) = delete;

  bool Attach(HWND control);
  HWND GetSafeHwnd() const { return m_hWnd; }
  void ShowWindow(int cmd);
  bool IsWindowVisible() const;
  void SetWindowText(const std::string& utf8);
  std::string GetWindowText() const;
  void Invalidate();

  // Paints the control into dc (client coordinates); the parent's background is already there.
  virtual void Paint(HDC dc, const RECT& rc) = 0;
  // Window messages of the control before its own procedure; true when handled.
  virtual bool OnControlMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

  HWND m_hWnd = nullptr;

 protected:
  virtual void OnAttach() {}
  static LRESULT CALLBACK SubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
};

// A button drawn with three images (normal, hover, pressed) and an optional caption.
class CImageButtonX : public CSkinControl {
 public:
  // Images from PNG resources of module.
  bool SetImages(UINT normal, UINT hover, UINT pressed, HMODULE module);
  // show: draw the window text on the image, in colour.
  void SetTextColor(int show, COLORREF colour);
  void ShowText(bool show) { showText_ = show; }
  void Paint(HDC dc, const RECT& rc) override;
  bool OnControlMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 protected:
  void OnAttach() override;

 private:
  CImage normal_, hover_, pressed_;
  bool showText_ = true;
  COLORREF textColour_ = RGB(0, 0, 0);
  bool hover_state_ = false;
};

// A transparent text label: colour, bold, alignment (0 left, 1 centre, 2 right), font size
// (pixel height, weight), single or multi-line.
class CStaticText : public CSkinControl {
 public:
  void SetTextColor(COLORREF colour);
  void SetBold(bool bold);
  void SetAlignment(int alignment);
  // height in pixels (0 keeps the dialog font's), weight as LOGFONT (0 keeps the default).
  void SetFontSize(int height, int weight);
  void SetMultiLine(bool multi);
  void SetUnderline(bool underline);
  void Paint(HDC dc, const RECT& rc) override;
  bool OnControlMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  COLORREF colour_ = RGB(0, 0, 0);
  bool bold_ = false;
  bool underline_ = false;
  int align_ = 0;
  int height_ = 0;
  int weight_ = 0;
  bool multi_ = false;
};

// A bar with a range and a value.
class CPillar : public CSkinControl {
 public:
  void SetRange(int low, int high);
  void SetProgress(int value);
  int GetProgress() const { return value_; }
  int GetLow() const { return low_; }
  int GetHigh() const { return high_; }

 protected:
  int low_ = 0, high_ = 100, value_ = 0;
};

// A bar drawn from bitmaps: the track (stretched), the fill (tiled), and the left and right
// caps of the fill.
class CProgressBar : public CPillar {
 public:
  bool SetBmpResource(UINT track, UINT fill, UINT leftCap, UINT rightCap, HMODULE module);
  void Paint(HDC dc, const RECT& rc) override;

 private:
  CImage track_, fill_, left_, right_;
};

// A picture control showing a PNG resource.
class CPNGPicture : public CSkinControl {
 public:
  bool SetPicture(UINT id, HMODULE module);
  void Paint(HDC dc, const RECT& rc) override;

 private:
  CImage picture_;
};

// The class library's dialog: modal and modeless runs from templates, message-map dispatch.
class CDialog {
 public:
  explicit CDialog(UINT templateId, HWND parent = nullptr);
  virtual ~CDialog();
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  // Runs the dialog modally from its template; returns the code given to EndDialog.
  INT_PTR DoModal();
  // Creates the dialog as a modeless window from a template.
  bool Create(UINT templateId, HWND parent);
  void DestroyWindow();
  void EndDialog(INT_PTR code);

  HWND GetSafeHwnd() const { return m_hWnd; }
  HWND GetDlgItem(int id) const;
  void SetWindowText(const std::string& utf8);
  void ShowWindow(int cmd);
  void Invalidate(bool erase = true);
  // Places the controls so that a template of dluWidth x dluHeight dialog units fills width x
  // height pixels, whichever font stands in for the template's (the pictures are in pixels).
  void FitTemplateTo(int dluWidth, int dluHeight, int width, int height);

  HWND m_hWnd = nullptr;

 protected:
  // Binds the controls to their members (BindControl); called by OnInitDialog.
  virtual void DoDataExchange() {}
  virtual BOOL OnInitDialog();
  virtual const MessageMap* GetMessageMap() const;
  // Attaches a skinned control object to the dialog's control id.
  void BindControl(int id, CSkinControl& control);
  // From a handler: let the default dialog handling run for the current message too.
  void Default() { passOn_ = true; }

  // IDOK and IDCANCEL end the dialog with their own codes.
  virtual void OnOK();
  virtual void OnCancel();

  UINT templateId_;
  HWND parent_;

 private:
  static INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);
  INT_PTR Dispatch(UINT msg, WPARAM wp, LPARAM lp);
  bool passOn_ = false;
};

// A dialog drawn on a background picture; its skinned controls draw over that picture.
class CImageDialog : public CDialog {
 public:
  explicit CImageDialog(UINT templateId, HWND parent = nullptr);
  ~CImageDialog() override;
  // kind 2: a PNG resource id of module, stretched to the window when stretch is set.
  bool SetBackPicture(int kind, UINT id, HMODULE module, bool stretch);
  // The window that lies behind this one (a shadow); the base keeps none.
  virtual void SetBackGroupWindow(HWND window);
  // Draws this dialog's background under the child window's rectangle into dc.
  virtual void DrawBackground(HDC dc, HWND child);
  UINT BackPictureId() const { return backId_; }

 protected:
  const MessageMap* GetMessageMap() const override;
  LRESULT OnEraseBkgnd(WPARAM, LPARAM);
  LRESULT OnPaint(WPARAM, LPARAM);
  LRESULT OnDrawItem(WPARAM, LPARAM);
  LRESULT OnMove(WPARAM, LPARAM);
  // The base's brush for WM_CTLCOLOR: the null brush, so labels show the picture.
  HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind);
  // Paints the background (picture, or the plain face when none) into the client rect.
  virtual void PaintBackground(HDC dc, const RECT& client);

 private:
  CImage back_;
  UINT backId_ = 0;
};

// A dialog with a title area in the process-wide skin colour.
class CTitleDialog : public CImageDialog {
 public:
  explicit CTitleDialog(UINT templateId, HWND parent = nullptr);
  // The process-wide title colour of the dialogs shown afterwards.
  static void SetNewRGB(int r, int g, int b);
  static COLORREF GetTitleRGB();
  // Height of the title area in pixels.
  static constexpr int kTitleHeight = 24;

 protected:
  const MessageMap* GetMessageMap() const override;
  // A press in the title area drags the window.
  LRESULT OnLButtonDown(WPARAM, LPARAM);
  void PaintBackground(HDC dc, const RECT& client) override;
};

// A layered window showing a picture with per-pixel alpha (UpdateLayeredWindow), stretched to
// its size; it never activates and lets the mouse through.
class CShadowDialog : public CDialog {
 public:
  explicit CShadowDialog(UINT templateId, HWND parent = nullptr);
  ~CShadowDialog() override;
  bool SetBackPicture(UINT id, HMODULE module);

 protected:
  BOOL OnInitDialog() override;
  const MessageMap* GetMessageMap() const override;
  LRESULT OnWindowPosChanged(WPARAM, LPARAM);
  void Redraw();

 private:
  CImage picture_;
  SIZE drawn_{0, 0};
};

// Shows text modally with a warning icon and one button; owner may be null.
int QIRAMessageBox(const std::string& text, UINT style, UINT style2, HWND owner,
                   const std::string& caption = "", const std::string& extra1 = "",
                   const std::string& extra2 = "");

// Font face for Chinese texts: "宋体" when installed, else a CJK face that is.
const wchar_t* ChineseFace();

}  // namespace ui

// Message-map rows for a class derived from CDialog (use inside UI_BEGIN/END_MESSAGE_MAP).
#define UI_DECLARE_MESSAGE_MAP() \
 protected:                      \
  const ::ui::MessageMap* GetMessageMap() const override;

#define UI_BEGIN_MESSAGE_MAP(Class, Base)                        \
  const ::ui::MessageMap* Class::GetMessageMap() const {        \
    using ThisClass = Class;                                    \
    using BaseClass = Base;                                     \
    static const ::ui::MessageEntry entries[] = {

#define UI_ON_COMMAND(id, fn)                                                                  \
  {::ui::EntryKind::Command, WM_COMMAND, static_cast<UINT>(id), nullptr,                       \
   static_cast<::ui::CmdHandler>(&ThisClass::fn), nullptr},

#define UI_ON_MESSAGE(msg, fn)                                                                 \
  {::ui::EntryKind::Message, static_cast<UINT>(msg), 0, static_cast<::ui::MsgHandler>(&ThisClass::fn), \
   nullptr, nullptr},

#define UI_ON_CTLCOLOR(fn) \
  {::ui::EntryKind::CtlColor, 0, 0, nullptr, nullptr, static_cast<::ui::CtlColorHandler>(&ThisClass::fn)},

#define UI_END_MESSAGE_MAP()                                                         \
  }                                                                                  \
  ;                                                                                  \
  static const ::ui::MessageMap map{BaseClass::GetMessageMap(), entries, std::size(entries)}; \
  return &map;                                                                       \
  }
