// The update dialog and its shadow window (Windows only).
#pragma once
#include <memory>
#include <string>

#include "ui/skin.h"
#include "ui/update_model.h"

class CQIRAUpdateIntf;

namespace ui {
struct WorkerLink;
}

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

  void SetUpdateType(int32_t type) { updateType_ = type; }
  void SetFolderName(const std::string& name) { folderName_ = name; }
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
  // Escape and the system close end the dialog like its close buttons; Enter does nothing.
  void OnOK() override {}
  void OnCancel() override;

 private:
  void Check();
  void ShowState(ui::DialogState state);
  void SetUpBar(ui::CProgressBar& bar);
  void Finish();  // tells a running worker to stop and ends the dialog with 1
  void StopWorker();

  ui::CImageButtonX close_, start_, titleClose_;
  ui::CProgressBar downloadBar_;
  ui::CPNGPicture titlePicture_;
  ui::CStaticText titleLabel_, statusLabel_;
  int32_t updateType_ = 1;
  std::string folderName_;
  std::unique_ptr<CQIRAUpdateIntf> transfer_;
  std::shared_ptr<ui::WorkerLink> worker_;
  ui::CheckResult check_;
  ui::DownloadProgress progress_;
  ui::CProgressBar busyBar_;
  int busyValue_ = 0;
  HMODULE resourceModule_ = nullptr;
  ui::CStaticText newVersionLabel_, percentLabel_;
  ui::CImageButtonX backgroundButton_, secondClose_;
  HWND shadow_ = nullptr;
  ui::CStaticText notesLabel_;
};
