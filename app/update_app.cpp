#include "app/update_app.h"

#include "app/command_line.h"
#include "modes/background_updater.h"
#include "modes/notify_updater.h"
#include "ui/interactive.h"

bool CUpdateApp::InitInstance(const std::vector<std::string>& args) {
  if (!instance_.Acquire(app::kInstanceMutexName)) return false;

  app::StartOptions options = app::ParseCommandLine(args);
  // A folder name that leaves the application folder would install into, and remove,
  // folders elsewhere: such a run changes nothing.
  if (!app::IsSafeFolderName(options.folderName)) return false;

  switch (app::ChooseRunMode(options)) {
    case app::RunMode::Notify: {
      CNotifyUpdater updater(options.updateType, options.folderName);
      updater.Run();
      break;
    }
    case app::RunMode::Background: {
      CBackgroundUpdater updater(options.updateType, options.folderName);
      updater.Run();
      break;
    }
    case app::RunMode::Interactive:
      ui::RunInteractive(options.updateType, options.folderName);
      break;
  }
  return false;
}
