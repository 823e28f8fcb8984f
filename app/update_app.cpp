#include "app/update_app.h"

#include <chrono>

#include "app/command_line.h"
#include "app/version.h"
#include "modes/background_updater.h"
#include "modes/notify_updater.h"
#include "platform/fs.h"
#include "settings/directory.h"
#include "settings/run_limits.h"
#include "ui/interactive.h"
#include "ui/notice.h"
#include "update/run_guard.h"
#include "update/run_log.h"

#include <memory>
#include <new>

namespace {

const char* ModeName(app::RunMode mode) {
  switch (mode) {
    case app::RunMode::Interactive: return "dialog";
    case app::RunMode::Notify: return "notify";
    case app::RunMode::Background: return "background";
  }
  return "?";
}

std::string Quoted(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += (out.empty() ? "\"" : " \"") + a + "\"";
  return out.empty() ? "(none)" : out;
}

}  // namespace

bool CUpdateApp::InitInstance(const std::vector<std::string>& args) {
  const auto started = std::chrono::steady_clock::now();
  // Read once here and handed down: the pipeline never asks where it runs.
  std::string appFolder;
  CDirectoryEx::GetApplicationPath(appFolder);

  app::StartOptions options = app::ParseCommandLine(args);
  const app::RunMode mode = app::ChooseRunMode(options);
  // A second updater leaves everything alone, the first one's log too.
  if (!instance_.Acquire(app::kInstanceMutexName)) return false;
  auto log = std::make_shared<update::RunLog>(appFolder);
  log->Write("start: Update " + std::string(app::kProgramVersion) + ", arguments " + Quoted(args) + ", mode " +
             ModeName(mode));
  auto end = [&](const std::string& outcome) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    log->Write("end: " + outcome + " after " + std::to_string(ms) + " ms");
  };

  // Whatever hangs (a server, the client, the disk), the run ends within its limit, and the
  // single-instance guard with it.
  const settings::RunLimits limits = settings::ReadRunLimits(appFolder);
  update::SetRunGuardLog(log);
  update::StartRunWatchdog(update::RunLimitMs(limits.runLimitMinutes));

  // A folder name that leaves the application folder would install into, and remove, folders
  // elsewhere: a component run with such a name changes nothing. Runs that do not use the
  // name (the client's own update) go on as they always did.
  if (app::UsesFolderName(options) && !app::IsSafeFolderName(options.folderName)) {
    log->Write("error: the folder name \"" + options.folderName + "\" leaves the application folder");
    end("refused");
    return false;
  }

  update::RunEnvironment env;
  env.appFolder = appFolder;
  env.updateType = options.updateType;
  env.folderName = options.folderName;
  env.maxRestartDelayMs = NotifyStartDelayMs();
  env.parallelDownloads = limits.parallelDownloads;
  env.log = log;
  env.transferBounds = limits.transfer;

  // Out of memory (a huge answer, a huge list) ends the run with a line in the log, not with
  // the system's crash dialog.
  try {
    switch (mode) {
      case app::RunMode::Notify: {
        CNotifyUpdater updater(env, ui::ShowNewVersionNotice);
        updater.Run();
        end(updater.engine().outcome());
        break;
      }
      case app::RunMode::Background: {
        CBackgroundUpdater updater(env);
        updater.Run();
        end(updater.engine().outcome());
        break;
      }
      case app::RunMode::Interactive:
        end(ui::RunInteractive(env));
        break;
    }
  } catch (const std::bad_alloc&) {
    update::OutOfMemory();
  }
  return false;
}
