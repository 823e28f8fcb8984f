// How the three run modes differ. Every mode runs the same pipeline (update/engine.h):
// discovery, clean-up, description, selection, fetch, verification, installation, version,
// registry, record, client close and restart. A row of kPolicies says what each mode does at
// each step; nothing else in the pipeline asks which mode it is in.
#pragma once
#include <cstdint>

#include "settings/layout.h"

namespace update {

enum class Mode { Dialog, Notify, Background };

// Which files of the release are compared.
enum class Rules {
  VersionAndRegion,  // the description's version and region rules, then MD5 (UpdateConfig.ini)
  DigestsOnly,       // every listed file by MD5 (a component list, config.ini)
};

// When the user is asked.
enum class Question {
  None,          // never
  UserStarts,    // the dialog: the user starts the download with its button
  ByNotifyMode,  // the description's "NOTIFIY": 2 asks before the download, 1 after the installation
};

// When "Config.dat" gets the release's version.
enum class VersionWrite {
  Never,
  BeforeCopy,            // whatever it is: a region change may bring an older version
  AfterCopyWhenNewer,    // only after every file went in, and only a greater version (as text)
};

// When the client is asked to close.
enum class ClientClose {
  Never,
  BeforeCopy,         // so that none of its files is in use
  AfterCopyByNotify,  // after the installation, as the notify mode and the answer decide
};

// The version in "Config.dat" and the registry values are the client's: they are written only
// for update type 1.

// Where the staged component list goes after the installation.
enum class ComponentList { Nowhere, TargetFolder, AppFolderForComponents };

struct RunPolicy {
  Mode mode;
  const char* name;                 // the mode's name in the run log
  settings::Driver folders;         // which staging and target folders (settings/layout.h)
  const char* defaultProvince;      // discovery: province code when the account has none
  const char* clientType;           // discovery: client type sent to the dispatch service
  const char* description;          // the file that describes the release
  Rules rules;
  int descriptionAttempts;          // tries for the description
  int fileAttempts;                 // tries for each file
  bool skipStagedFiles;             // files already staged with their digest are not fetched again
  bool passPerServer;               // one whole pass for every server found
  Question question;
  VersionWrite version;
  bool registry;                    // "InstallPath" and "Version" after a successful installation
  bool record;                      // the dated update record
  ClientClose close;
  bool restart;                     // start the client after the installation
  unsigned restartDelayMs;          // wait before the start, so that a closed client has ended
  ComponentList componentList;
  bool removeStagingOnFailure;      // a failed download's staged files go, or stay for the next run
  // A silent run's result: false also for a failed download or installation, not only when
  // the description could not be fetched.
  bool falseOnFailedUpdate;
};

// clang-format off
inline constexpr RunPolicy kPolicies[] = {
  // The interactive dialog: the user sees the release, starts the download on a worker thread,
  // the client is closed first and restarted at once.
  {Mode::Dialog, "dialog", settings::Driver::Dialog, "35", "1", settings::kDescriptionFile,
   Rules::VersionAndRegion, /*descriptionAttempts*/ 1, /*fileAttempts*/ 2, /*skipStagedFiles*/ false,
   /*passPerServer*/ false, Question::UserStarts, VersionWrite::AfterCopyWhenNewer,
   /*registry*/ true, /*record*/ true, ClientClose::BeforeCopy,
   /*restart*/ true, /*restartDelayMs*/ 0, ComponentList::AppFolderForComponents,
   /*removeStagingOnFailure*/ false, /*falseOnFailedUpdate*/ false},
  // The silent check-and-notify run of the client: one attempt (the client runs it again on its
  // own schedule), the version first, a notice as the release asks, the client restarted 5 s later.
  {Mode::Notify, "notify", settings::Driver::Notify, "33", "1", settings::kDescriptionFile,
   Rules::VersionAndRegion, /*descriptionAttempts*/ 1, /*fileAttempts*/ 1, /*skipStagedFiles*/ true,
   /*passPerServer*/ false, Question::ByNotifyMode, VersionWrite::BeforeCopy,
   /*registry*/ true, /*record*/ true, ClientClose::AfterCopyByNotify,
   /*restart*/ true, /*restartDelayMs*/ 5000, ComponentList::Nowhere,
   /*removeStagingOnFailure*/ true, /*falseOnFailedUpdate*/ false},
  // The silent background update of one component: no window, question, version or record.
  {Mode::Background, "background", settings::Driver::Background, "35", "Client", settings::kComponentListFile,
   Rules::DigestsOnly, /*descriptionAttempts*/ 2, /*fileAttempts*/ 2, /*skipStagedFiles*/ true,
   /*passPerServer*/ true, Question::None, VersionWrite::Never,
   /*registry*/ false, /*record*/ false, ClientClose::Never,
   /*restart*/ false, /*restartDelayMs*/ 0, ComponentList::TargetFolder,
   /*removeStagingOnFailure*/ true, /*falseOnFailedUpdate*/ true},
};
// clang-format on

const RunPolicy& PolicyOf(Mode mode);

}  // namespace update
