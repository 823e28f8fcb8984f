// The update dialog and its shadow window (Windows only).
#pragma once
#include <memory>
#include <string>

#include "ui/skin.h"
#include "ui/update_model.h"

// The shadow behind the update dialog: template IDD_SHADOW with picture IDP_SHADOW.
class CDlgShadow : public ui::CShadowDialog {
 public:
  CDlgShadow();
  HMODULE m_hPictureModule = nullptr;
  unsigned m_nPictureId = ui::kShadowPicture;

 protected:
  BOOL OnInitDialog() override;
};

// The interactive update dialog: check, release notes, download with progress, installation.
class CDlgUpdate : public ui::CImageDialog {
 public:
  CDlgUpdate();
  ~CDlgUpdate() override;

  // What the run works on; set before DoModal.
  void SetEnvironment(update::RunEnvironment env) { env_ = std::move(env); }
  // What came of the run, for the log.
  std::string Outcome() const;
  // Stores the shadow window that follows this dialog.
  void SetBackGroupWindow(HWND window) override { shadow_ = window; }

  // Moves the shadow to this dialog's window rectangle grown by 4 pixels on each side.
  void PlaceShadow();
  void AddTrayIcon();
  void LoadSkinColour();

 protected:
  void DoDataExchange() override;
  BOOL OnInitDialog() override;
  const ui::MessageMap* GetMessageMap() const override;

  void OnClose();
  void OnTitleClose();
  LRESULT OnLButtonDown(WPARAM, LPARAM);
  void OnStart();
  HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind);
  LRESULT OnReport(WPARAM, LPARAM);
  LRESULT OnTimer(WPARAM, LPARAM);
  void OnSecondClose();
  void OnBackground();
  LRESULT OnMove(WPARAM, LPARAM);
  LRESULT OnSysCommand(WPARAM, LPARAM);
  LRESULT OnTrayNotify(WPARAM, LPARAM);
  LRESULT OnDestroy(WPARAM, LPARAM);
  LRESULT OnCheckDone(WPARAM, LPARAM);
  LRESULT OnInstallDone(WPARAM, LPARAM);
  // Escape and the system close end the dialog like its close buttons; Enter does nothing.
  void OnOK() override {}
  void OnCancel() override;

 private:
  void ShowState(ui::DialogState state);
  void SetUpBar(ui::CProgressBar& bar);
  // Tells a running download to stop and ends the dialog with 1; during the installation the
  // dialog only hides and ends when the installation has.
  void Finish();

  ui::CImageButtonX close_, start_, titleClose_;
  ui::CProgressBar downloadBar_;
  ui::CPNGPicture titlePicture_;
  ui::CStaticText titleLabel_, statusLabel_;
  update::RunEnvironment env_;
  std::unique_ptr<ui::UpdateDialogWork> work_;
  update::Release release_;
  bool finishing_ = false;  // the user ended the dialog during the installation
  ui::CProgressBar busyBar_;
  int busyValue_ = 0;
  HMODULE resourceModule_ = nullptr;
  ui::CStaticText newVersionLabel_, percentLabel_;
  ui::CImageButtonX backgroundButton_, secondClose_;
  HWND shadow_ = nullptr;
  ui::CStaticText notesLabel_;
};
