// The new-version notice (Windows only): template 18624, shown modally by the silent
// check-and-notify run; ends with 6 for "立即升级" and 7 for "下次升级 " or the close button.
#pragma once
#include <string>

#include "platform/handle.h"
#include "ui/skin.h"

namespace ui {

class CDlgNotify : public CTitleDialog {
 public:
  CDlgNotify();
  ~CDlgNotify() override;

  // Filled by the caller before DoModal; an empty text shows nothing.
  std::string m_strCurrentVersion;
  std::string m_strNewVersion;
  // Shown as a link only when it is an http(s) address.
  std::string m_strWebsite;

 protected:
  void DoDataExchange() override;
  BOOL OnInitDialog() override;

  void OnInstallNow();
  void OnNextTime();
  void OnCloseButton();
  HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind);
  LRESULT OnLButtonDown(WPARAM wp, LPARAM lp);
  void OnOpenWebsite();
  LRESULT OnSetCursor(WPARAM wp, LPARAM lp);

  UI_DECLARE_MESSAGE_MAP()

 private:
  // Moves the notice next to the taskbar, or into the work area's bottom right corner.
  void Place();
  // Gives the captions without a control object the dialog's font in a face that has Chinese.
  void SetCaptionFont();

  CImageButtonX m_btnInstallNow;  // 18608
  CImageButtonX m_btnNextTime;    // 18607
  CImageButtonX m_btnClose;       // 18605
  CStaticText m_txtCurrent;       // 18611
  CStaticText m_txtNew;           // 18619
  CStaticText m_txtTitle;         // 18622
  CStaticText m_txtHeadline;      // 18612
  CStaticText m_txtLink;          // 18620
  HMODULE m_resourceLibrary;      // images of the close button; stays loaded
  platform::GdiObject m_captionFont;
};

}  // namespace ui
