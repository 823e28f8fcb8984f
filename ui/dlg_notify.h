// The new-version notice (Windows only): template IDD_NOTICE, shown modally by the silent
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

  CImageButtonX m_btnInstallNow;  // IDC_NOTICE_INSTALL_NOW
  CImageButtonX m_btnNextTime;    // IDC_NOTICE_NEXT_TIME
  CImageButtonX m_btnClose;       // IDC_NOTICE_CLOSE
  CStaticText m_txtCurrent;       // IDC_NOTICE_CURRENT
  CStaticText m_txtNew;           // IDC_NOTICE_NEW
  CStaticText m_txtTitle;         // IDC_NOTICE_TITLE
  CStaticText m_txtHeadline;      // IDC_NOTICE_HEADLINE
  CStaticText m_txtLink;          // IDC_NOTICE_LINK
  HMODULE m_resourceLibrary;      // images of the close button; stays loaded
  platform::GdiObject m_captionFont;
};

}  // namespace ui
