#include "ui/interactive.h"

#include <memory>

#include "ui/dlg_update.h"

namespace ui {

void RunInteractive(int32_t updateType, const std::string& folderName) {
  // The shadow exists before the dialog and goes only after the dialog's run has ended.
  auto shadow = std::make_unique<CDlgShadow>();
  shadow->m_hPictureModule = ResourceModule();
  shadow->m_nPictureId = kShadowPicture;
  shadow->Create(kShadowTemplate, nullptr);

  auto dialog = std::make_unique<CDlgUpdate>();
  dialog->SetUpdateType(updateType);
  dialog->SetFolderName(folderName);
  dialog->SetBackGroupWindow(shadow->GetSafeHwnd());
  dialog->DoModal();

  shadow->DestroyWindow();
  dialog.reset();
  shadow.reset();
}

}  // namespace ui
