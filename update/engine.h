// The update pipeline, written once for every run mode: discovery, clean-up, description and
// its rules, file selection, fetch, verification, installation, version, registry, record,
// client close and restart. What differs between the modes comes from their RunPolicy row.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "description/compare.h"
#include "description/file_entry.h"
#include "description/signature.h"
#include "platform/error.h"
#include "service/discovery.h"
#include "service/update_intf.h"
#include "settings/layout.h"
#include "settings/run_limits.h"
#include "transfer/fetch.h"
#include "update/policy.h"
#include "update/run_log.h"

namespace update {

// The system clock in seconds since 1970 (UTC).
int64_t NowSeconds();

// What the application reads once and hands down: nothing in the pipeline asks for the
// executable's folder, the environment or the clock on its own.
struct RunEnvironment {
  std::string appFolder;  // ends in its separator
  int32_t updateType = 1;
  std::string folderName;
  // Caps the policy's restart delay; tests shorten the notify run's 5 s wait with it.
  unsigned maxRestartDelayMs = UINT32_MAX;
  // When the run started (seconds since 1970, UTC): the update record's date and the moment
  // against which a signature's expiry is checked.
  int64_t startedAt = NowSeconds();
  // Files fetched at once ("Config.dat" [Update] ParallelDownloads, transfer/lanes.h).
  int parallelDownloads = settings::kDefaultParallelDownloads;
  // Shared: a dialog's workers may still log while the run ends. Null: nothing is logged.
  std::shared_ptr<RunLog> log;
  // The rate and whole-transfer bounds of every transfer ("Config.dat", section "Update").
  platform::TransferBounds transferBounds = platform::DefaultTransferBounds();
};

// Asks the user about a new version (installed version, new version, website address) and
// returns the notice's end code: 6 to install now, anything else for "not now".
using NoticeQuestion =
    std::function<int(const std::string&, const std::string&, const std::string&)>;
inline constexpr int kInstallNow = 6;

// What the check found out about the release.
struct Release {
  std::string version;       // "VERSION" of the description; empty for a component list
  std::string region;        // "REGION"
  std::string releaseNotes;  // "NEWTRAIT" decoded (UTF-8)
  int notifyMode = 0;        // "NOTIFIY"
  InstallList installList;   // the files that differ from the installed ones
  DownloadList downloadList; // the files to fetch
};

// The text of "NEWTRAIT": Base64 of code page 936 bytes (or of UTF-8 after a byte-order mark);
// empty when the Base64 is bad.
std::string DecodeReleaseNotes(const std::string& base64);

class UpdateEngine {
 public:
  UpdateEngine(const RunPolicy& policy, RunEnvironment env);
  ~UpdateEngine();
  UpdateEngine(const UpdateEngine&) = delete;
  UpdateEngine& operator=(const UpdateEngine&) = delete;

  // Finds the update server with the policy's province and client type.
  void Discover();
  // Uses servers found elsewhere (tests; a caller that already asked).
  void UseDiscovery(DiscoveryResult found);

  // A silent run from the clean-up to the end, asking with notice where the policy asks.
  // False when no description could be fetched, or when a file was not installed.
  bool Run(const NoticeQuestion& notice);

  // The steps one by one, for the dialog, which runs them on worker threads in between the
  // user's answers. Check: clean-up, description, rules and selection with the first server.
  platform::ErrorOr<Release> Check();
  // After every file of the release was fetched: verification, installation and what follows.
  // An error when a file was not installed (or none, when the verification failed).
  platform::Status Install(const Release& release);
  // Records a failed update (the download failed).
  void RecordFailure(const Release& release);

  // A file that arrived whole goes into the log.
  void LogFetched(const FetchedFile& file);
  void Log(const std::string& line);

  const RunPolicy& policy() const { return policy_; }
  const RunEnvironment& environment() const { return env_; }
  const DiscoveryResult& discovery() const { return found_; }
  const settings::RunFolders& folders() const { return folders_; }
  // The run's outcome in a few words, for the log's last line.
  const std::string& outcome() const { return outcome_; }

 private:
  bool Pass(const NoticeQuestion& notice);
  platform::ErrorOr<Release> CheckRelease();
  // With trusted keys: the staged description's signature, fetched beside it and checked.
  platform::Status VerifyDescription();
  platform::Status Fetch(const DownloadList& names, const SizeBounds& sizes);
  platform::Status TakeRefusals(const Refusals& refused);
  int Ask(const NoticeQuestion& notice, const Release& release);
  void Record(int success, const Release& release);
  void Finish(const std::string& outcome) { outcome_ = outcome; }

  const RunPolicy& policy_;
  RunEnvironment env_;
  DiscoveryResult found_;
  settings::RunFolders folders_;
  std::unique_ptr<CQIRAUpdateIntf> transfer_;
  std::string outcome_;
  std::optional<description::TrustedKeys> keys_;
  std::optional<platform::Error> keysError_;  // a key file that cannot be used refuses every release
  bool signed_ = false;                        // the description in the staging folder was verified
  std::string pendingVersion_;                 // an installation cut short, found by the check
  bool unverifiedNoted_ = false;
};

}  // namespace update
