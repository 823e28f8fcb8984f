#include "ui/interactive.h"

#include <memory>

#include "ui/dlg_update.h"

namespace ui {

std::string RunInteractive(update::RunEnvironment env) {
  // The shadow exists before the dialog and goes only after the dialog's run has ended.
  auto shadow = std::make_unique<CDlgShadow>();
  shadow->m_hPictureModule = ResourceModule();
  shadow->m_nPictureId = kShadowPicture;
  shadow->Create(kShadowTemplate, nullptr);

  auto dialog = std::make_unique<CDlgUpdate>();
  dialog->SetEnvironment(std::move(env));
  dialog->SetBackGroupWindow(shadow->GetSafeHwnd());
  dialog->DoModal();

  shadow->DestroyWindow();
  std::string outcome = dialog->Outcome();
  dialog.reset();
  shadow.reset();
  return outcome;
}

}  // namespace ui
