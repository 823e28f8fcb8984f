/*
 * Runs an update under a RunPolicy. It discovers servers, fetches the release description, and
 * verifies it when trusted keys exist. It then compares the description with the installed files
 * to build an install list and a download list, fetches the files into staging, and installs them,
 * writing versions, registry entries and a record and closing or restarting the client as the
 * policy chooses. CheckRelease sets signed_ and pendingVersion_, and Discover sets found_; Install
 * reads all three, so it relies on an earlier Discover and Check on the same engine. Run makes
 * either one Pass or one Pass per discovered server.
 */
#include "update/engine.h"

#include <algorithm>
#include <chrono>

#include "description/compare.h"
#include "description/description.h"
#include "description/signature.h"
#include "platform/fs.h"
#include "platform/strings.h"
#include "platform/text.h"
#include "settings/config_file.h"
#include "settings/record.h"
#include "transfer/install.h"

namespace update {

using platform::Error;
using platform::ErrorCode;
using platform::ErrorOr;
using platform::MakeError;
using platform::Status;

namespace {

// Notify modes of the description's "NOTIFIY" key.
constexpr int kNotifyNever = 0;
// In Pass, mode 2 asks before the download. Mode 1 asks after the installation whether to close
// the client. Mode 0 closes it only when the region changed. Any other value closes it.
constexpr int kNotifyAfterInstall = 1;
constexpr int kNotifyBeforeDownload = 2;

// Formats a server as host and port, for example "host:8080" for Port 8080.
std::string ServerText(const S_UpdateSerivceAddr& s) { return s.Host + ":" + std::to_string(s.Port); }

// Gives an empty text when the key is absent. The website is only passed on to the notice question
// in Ask.
std::string ReadWebsite(const std::string& appFolder) {
  CCryptConfigFile config(appFolder + settings::kConfigFile, settings::SettingsKeyText());
  std::string website;
  config.ReadString("Server", "WebSiteURL", "", website);
  return website;
}

}  // namespace

// Whole seconds since the system clock's epoch.
int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// An unknown mode falls back to the first policy in kPolicies.
const RunPolicy& PolicyOf(Mode mode) {
  for (const RunPolicy& p : kPolicies)
    if (p.mode == mode) return p;
  return kPolicies[0];
}

std::string DecodeReleaseNotes(const std::string& base64) {
  std::string decoded;
  // Base64 that cannot be decoded gives empty notes rather than an error.
  if (!platform::DecodeBase64(base64, decoded)) return {};
  // Release notes are code page 936 bytes. Guessing by UTF-8 validity would misread some
  // Chinese text, so only notes that start with a UTF-8 byte-order mark are read as UTF-8.
  if (platform::HasUtf8Bom(decoded)) return std::string(platform::StripUtf8Bom(decoded));
  return platform::Cp936ToUtf8(decoded);
}

UpdateEngine::UpdateEngine(const RunPolicy& policy, RunEnvironment env)
    : policy_(policy), env_(std::move(env)) {
  folders_ = settings::FormRunFolders(policy_.folders, env_.appFolder, env_.updateType, env_.folderName);
  // This transfer object has no servers; UseDiscovery replaces it with one aimed at the discovered
  // servers.
  transfer_ = std::make_unique<CQIRAUpdateIntf>();
  // The publisher's keys come with the client's installer; without them releases are taken
  // as the servers give them, as they always were.
  const std::string keyFile = env_.appFolder + std::string(description::kTrustedKeysFileName);
  // With no key file, keys_ and keysError_ both stay unset and releases go unverified. A key file
  // that cannot be loaded sets keysError_, and then VerifyDescription refuses every release
  // instead of taking it unverified.
  if (platform::PathExists(keyFile)) {
    auto keys = description::LoadTrustedKeys(keyFile);
    if (keys.ok())
      keys_ = keys.release_value();
    else
      keysError_ = keys.release_error();
  }
  // The bounds are applied to each new transfer object, and again in UseDiscovery when this one is
  // replaced.
  transfer_->SetTransferBounds(env_.transferBounds);
}

UpdateEngine::~UpdateEngine() = default;

void UpdateEngine::Log(const std::string& line) {
  // Without a log sink the line is dropped.
  if (env_.log) env_.log->Write(line);
}

void UpdateEngine::LogFetched(const FetchedFile& f) {
  // For example, name "a.dll", 1000 bytes, 250 ms, 2 attempts and resumedFrom 400 give "fetched
  // a.dll: 1000 bytes in 250 ms, 2 attempts, resumed after 400 bytes".
  Log("fetched " + f.name + ": " + std::to_string(f.bytes) + " bytes in " + std::to_string(f.milliseconds) + " ms, " +
      std::to_string(f.attempts) + (f.attempts == 1 ? " attempt" : " attempts") +
      (f.resumedFrom > 0 ? ", resumed after " + std::to_string(f.resumedFrom) + " bytes" : ""));
}

// Names a release lists but that are never requested nor written, and why; a list refused as
// a whole is an error.
Status UpdateEngine::TakeRefusals(const Refusals& refused) {
  // A refused list aborts the check. Refused single names are only logged, and the check goes on
  // without them.
  if (!refused.list.empty()) return MakeError(ErrorCode::Refused, std::string(policy_.description) + ": " + refused.list);
  for (const auto& name : refused.names) Log("error: refused the listed name " + name);
  return {};
}

void UpdateEngine::Discover() {
  UseDiscovery(DiscoverServers(env_.appFolder, policy_.defaultProvince, policy_.clientType));
}

void UpdateEngine::UseDiscovery(DiscoveryResult found) {
  found_ = std::move(found);
  // A new transfer object loses the earlier bounds, so they are set again on the next line.
  transfer_ = std::make_unique<CQIRAUpdateIntf>(found_.Servers, found_.ProxyEnabled);
  transfer_->SetTransferBounds(env_.transferBounds);
  Log("installed version " + (found_.InstalledVersion.empty() ? std::string("(none)") : found_.InstalledVersion));
  // With no servers, only the error is logged. The transfer object has no server, so the
  // description fetch that follows fails.
  if (found_.Servers.empty()) {
    Log("error: no update server: the dispatch service gave none (" + found_.DispatchFailure +
        ") and \"Config.dat\" names no usable one");
    return;
  }
  // Only the first server is named in the log.
  const std::string server = ServerText(found_.Servers.front());
  if (found_.From == DiscoveryResult::Source::Dispatch)
    Log("server " + server + " from the dispatch service");
  else
    Log("server " + server + " from \"Config.dat\" (the dispatch service gave none: " + found_.DispatchFailure + ")");
}

Status UpdateEngine::Fetch(const DownloadList& names, const SizeBounds& sizes) {
  // Each fetched file is logged through LogFetched. The listed sizes and the policy's attempt
  // count bound each transfer.
  return FetchFiles(*transfer_, static_cast<unsigned>(env_.updateType), names, folders_.staging,
                    policy_.fileAttempts, [this](const FetchedFile& f) { LogFetched(f); }, sizes, env_.parallelDownloads);
}

Status UpdateEngine::VerifyDescription() {
  // Reset on every call, so an earlier verified description cannot mark a later, unverified one as
  // signed.
  signed_ = false;
  if (!keys_ && !keysError_) {
    // unverifiedNoted_ keeps this note to one line per engine, however many passes Run makes.
    if (!unverifiedNoted_) Log("releases are not verified: no " + std::string(description::kTrustedKeysFileName));
    unverifiedNoted_ = true;
    return {};
  }
  if (keysError_) return *keysError_;

  // Nothing else of the release is asked for before its description is known to be genuine.
  const auto type = static_cast<unsigned>(env_.updateType);
  const std::string served = description::ServedName(env_.updateType, policy_.description);
  const std::string descriptionPath = folders_.staging + policy_.description;
  const std::string signatureName = std::string(policy_.description) + std::string(description::kSignatureSuffix);
  auto got = FetchOne(*transfer_, type, signatureName, folders_.staging, policy_.descriptionAttempts);
  if (!got.ok()) {
    // An HTTP status error means the server gave no signature, and this is reported as a missing
    // signature. Any other failure is wrapped as a failed fetch.
    if (got.error().code == ErrorCode::HttpStatus) return description::MissingSignature(served);
    return platform::Context("signature not fetched", got.release_error());
  }
  LogFetched(got.value());
  std::string descriptionBytes, signatureText;
  // Both files are read from staging, where the two fetches left them.
  if (!platform::ReadWholeFile(descriptionPath, descriptionBytes) ||
      !platform::ReadWholeFile(folders_.staging + signatureName, signatureText))
    return MakeError(ErrorCode::FileSystem, "cannot read the staged description or its signature");
  UPD_TRY(description::VerifyDescription(descriptionBytes, signatureText, *keys_, env_.startedAt, served));
  signed_ = true;
  Log(std::string(policy_.description) + " verified: signed by a trusted key");
  return {};
}

ErrorOr<Release> UpdateEngine::Check() {
  auto release = CheckRelease();
  // Failures are logged here once. Callers only pass the reason on to Finish or the dialog's
  // outcome.
  if (!release.ok()) Log("error: " + release.error().reason);
  return release;
}

ErrorOr<Release> UpdateEngine::CheckRelease() {
  // Backup files from an earlier installation are removed at the start of every check.
  RemoveBackupFiles(env_.appFolder);

  // Without the description nothing is known; what the fetch left stays staged.
  const auto type = static_cast<unsigned>(env_.updateType);
  auto got = FetchOne(*transfer_, type, policy_.description, folders_.staging, policy_.descriptionAttempts, nullptr, 0,
                      kMaxListBytes);
  if (!got.ok()) return platform::Context("description not fetched", got.release_error());
  LogFetched(got.value());
  // Verification comes before anything in the description is read or any listed file is requested.
  if (Status verified = VerifyDescription(); !verified.ok()) {
    // A description that is not the publisher's is not kept, so nothing can read it later.
    platform::RemoveFile(folders_.staging + policy_.description);
    platform::RemoveFile(folders_.staging + policy_.description + std::string(description::kSignatureSuffix));
    return platform::Context("description rejected", verified.release_error());
  }

  Release release;
  const std::string path = folders_.staging + policy_.description;
  // Under DigestsOnly, files are chosen only by comparing the staged component list with the
  // target, so version, region, notify mode and notes stay at their defaults.
  if (policy_.rules == Rules::DigestsOnly) {
    Refusals refused;
    release.installList = SelectComponentFiles(folders_.staging, folders_.target, env_.updateType, &refused);
    UPD_TRY(TakeRefusals(refused));
    Log(std::string(policy_.description) + ": " + std::to_string(release.installList.size()) +
        " files differ from the installed ones");
  } else {
    // Only the client's own installation carries a pending version.
    pendingVersion_ = env_.updateType == 1 ? ReadPendingVersion(env_.appFolder) : std::string();
    DescriptionCheck check =
        CheckDescription(folders_.target, path, found_.InstalledVersion, found_.InstalledRegion, pendingVersion_);
    UPD_TRY(TakeRefusals(check.refused));
    release.version = check.version;
    release.region = check.region;
    release.installList = std::move(check.files);
    Log(std::string(policy_.description) + ": version " + check.version + ", region " + check.region + ": " +
        (check.applies ? "applies, " : "does not apply, ") + check.why + "; " +
        std::to_string(release.installList.size()) + " files differ from the installed ones");
    CConfigFile description(path);
    // A description without the key counts as mode 0.
    release.notifyMode = description.ReadInteger("Version", "NOTIFIY", kNotifyNever);
    // Notes are decoded only when there is something to install.
    if (!release.installList.empty()) {
      std::string notes;
      description.ReadString("Version", "NEWTRAIT", "", notes);
      release.releaseNotes = DecodeReleaseNotes(notes);
    }
  }

  if (policy_.skipStagedFiles) {
    // Files an earlier run already staged with their listed digest are not fetched again.
    release.downloadList = SelectMissingFiles(release.installList, folders_.staging);
  } else {
    for (const FileEntry& e : release.installList) release.downloadList.push_back(e.Name);
  }
  // For example, 5 files to install with 2 already staged give a download list of 3, and the log
  // says "2 files already staged by an earlier run".
  if (release.downloadList.size() != release.installList.size())
    Log(std::to_string(release.installList.size() - release.downloadList.size()) +
        " files already staged by an earlier run");
  return release;
}

int UpdateEngine::Ask(const NoticeQuestion& notice, const Release& release) {
  // Without a callback the answer is 0. The log says "install now" only when the answer equals
  // kInstallNow.
  int answer = notice ? notice(found_.InstalledVersion, release.version, ReadWebsite(env_.appFolder)) : 0;
  Log("asked the user about " + release.version + ": " + (answer == kInstallNow ? "install now" : "not now"));
  return answer;
}

void UpdateEngine::Record(int success, const Release& release) {
  if (!policy_.record) return;
  // A test's chance to stop the run right before its record.
  PauseForTests();
  // The record is dated by the run's start time, not by the moment it is written.
  Status s = WriteUpdateRecordOnDate(env_.appFolder, FormatRecordDate(env_.startedAt), success, release.version,
                                     found_.InstalledVersion);
  if (!s.ok()) Log("error: update record: " + s.reason());
}

void UpdateEngine::RecordFailure(const Release& release) { Record(0, release); }

bool UpdateEngine::Run(const NoticeQuestion& notice) {
  if (!policy_.passPerServer) return Pass(notice);
  bool result = false;
  // With no servers the loop does not run, so Run returns false after this Finish.
  if (found_.Servers.empty()) Finish("failed: no update server");
  // Every server gets its pass, also after one that succeeded.
  for (const auto& server : found_.Servers) {
    transfer_->InitServiceAddr(server, found_.ProxyEnabled);
    result = Pass(notice);
  }
  return result;
}

bool UpdateEngine::Pass(const NoticeQuestion& notice) {
  auto checked = Check();
  if (!checked.ok()) {
    Finish("failed: " + checked.error().reason);
    return false;
  }
  Release release = checked.release_value();

  // Install with an empty list copies no files. It may place the component list and clear a
  // pending version, then removes staging and writes no record.
  if (release.installList.empty()) {
    Log("nothing to update");
    Status placed = Install(release);  // places the component list where the policy wants it
    Finish(placed.ok() ? "nothing to update" : "failed: " + placed.reason());
    return placed.ok();
  }

  // The question is asked before the download only under this policy and mode 2. An answer other
  // than kInstallNow removes staging and still counts as success.
  if (policy_.question == Question::ByNotifyMode && release.notifyMode == kNotifyBeforeDownload &&
      Ask(notice, release) != kInstallNow) {
    RemoveStagingFolder(folders_.staging);
    Finish("the user chose not to update now");
    return true;
  }

  if (Status fetched = Fetch(release.downloadList, ListedSizes(release.installList)); !fetched.ok()) {
    Log("error: download failed: " + fetched.reason());
    Record(0, release);
    // What a cut-short download kept stays for the next run to resume; the rest goes.
    if (policy_.removeStagingOnFailure) RemoveStagingKeepingPartials(folders_.staging);
    Finish("failed: " + fetched.reason());
    // A failed download returns true unless the policy sets falseOnFailedUpdate.
    return !policy_.falseOnFailedUpdate;
  }

  Status installed = Install(release);
  if (!installed.ok()) {
    Finish("failed: " + installed.reason());
    return !policy_.falseOnFailedUpdate;
  }

  // Plain byte-wise text order, as the client compares its versions.
  if (policy_.close == ClientClose::AfterCopyByNotify &&
      (IsTextGreater(release.version, found_.InstalledVersion) || release.region != found_.InstalledRegion)) {
    // For example, mode 0 with a higher version in the same region does not close the client. Mode
    // 1 closes it only on kInstallNow.
    bool close = false;
    if (release.notifyMode == kNotifyNever)
      close = release.region != found_.InstalledRegion;
    else if (release.notifyMode == kNotifyAfterInstall)
      close = Ask(notice, release) == kInstallNow;
    else
      close = true;
    if (close) {
      Log("closing the client");
      if (Status c = CloseClient(); !c.ok()) Log("error: " + c.reason());
    }
  }
  // When the client was closed before the copy, Install itself restarts it, so it is not started
  // here.
  if (policy_.restart && policy_.close != ClientClose::BeforeCopy) {
    Log("starting the client");
    // The policy's delay is capped by the environment's maximum, so the smaller of the two is
    // used.
    StartClient(env_.appFolder, std::min(policy_.restartDelayMs, env_.maxRestartDelayMs));
  }
  return true;
}

Status UpdateEngine::Install(const Release& release) {
  // updateType 1 is the client's own installation; only that writes versions, the registry and the
  // pending marker.
  const bool client = env_.updateType == 1;
  const bool hasFiles = !release.installList.empty();
  if (hasFiles) {
    // Checked before the client is closed: a damaged download leaves the user's client running.
    if (Status verified = VerifyStagedFiles(release.installList, folders_.staging, signed_); !verified.ok()) {
      Log("error: staged file rejected: " + verified.reason());
      Finish("failed: " + verified.reason());
      Record(0, release);
      if (policy_.removeStagingOnFailure) RemoveStagingFolder(folders_.staging);
      return verified;
    }
  }

  bool closed = false;
  // closed remembers this close, so the end of Install can restart the client.
  if (hasFiles && policy_.close == ClientClose::BeforeCopy) {
    Log("closing the client");
    if (Status c = CloseClient(); !c.ok()) Log("error: " + c.reason());
    closed = true;
  }
  if (hasFiles && client) {
    // Written before anything changes: a run cut short from here on is completed by the next.
    if (Status s = WritePendingVersion(env_.appFolder, release.version); !s.ok())
      Log("error: pending version not written: " + s.reason());
  }
  if (hasFiles && client && policy_.version == VersionWrite::BeforeCopy) {
    if (Status s = WriteInstalledVersion(env_.appFolder, release.version); !s.ok())
      Log("error: version not written: " + s.reason());
  }

  // signed_ from the last verification is passed on to the copy.
  InstallReport report = ReplaceFiles(release.installList, folders_.staging, folders_.target, signed_);
  for (const auto& done : report.installed)
    Log("installed " + done.name +
        (done.how == InstallHow::SetAside ? " (the file in use was set aside as " + done.name + ".bak)" : ""));
  for (const auto& failed : report.failed) Log("error: not installed " + failed.name + ": " + failed.error.reason);
  const bool allIn = report.AllInstalled();

  Status result;
  if (!allIn) {
    // For example, 2 failures out of 10 files give "2 of 10 files not installed, first <name>:
    // <reason>".
    result = MakeError(ErrorCode::FileSystem, std::to_string(report.failed.size()) + " of " +
                                                  std::to_string(release.installList.size()) +
                                                  " files not installed, first " + report.failed.front().name + ": " +
                                                  report.failed.front().error.reason);
  }

  if (allIn && policy_.componentList != ComponentList::Nowhere) {
    std::string destination;
    // TargetFolder sends the list to the target. Otherwise only a non-client update places it in
    // the application folder; a client update leaves destination empty and skips it.
    if (policy_.componentList == ComponentList::TargetFolder)
      destination = folders_.target;
    else if (!client)
      destination = env_.appFolder;
    // A copy for the record beside the installed files, never read back: its failure costs
    // the run nothing, and the dialog has no component list staged at all.
    const std::string staged = folders_.staging + settings::kComponentListFile;
    if (!destination.empty() && platform::PathExists(staged)) {
      auto placed = InstallFile(staged, destination + settings::kComponentListFile);
      if (!placed.ok()) Log("component list not placed: " + placed.error().reason);
    }
  }

  if (allIn && hasFiles && client) {
    // The comparison is byte-wise text, so "10" is not greater than "9": its first byte, '1',
    // sorts before '9'.
    if (policy_.version == VersionWrite::AfterCopyWhenNewer && IsTextGreater(release.version, found_.InstalledVersion)) {
      if (Status s = WriteInstalledVersion(env_.appFolder, release.version); !s.ok())
        Log("error: version not written: " + s.reason());
    }
    if (policy_.registry) WriteInstallRegistry(env_.appFolder, release.version);
  }
  // The marker is cleared after a full installation, or when an earlier cut-short run left a
  // pending version that this run has now completed.
  if (allIn && client && (hasFiles || !pendingVersion_.empty())) {
    if (Status s = WritePendingVersion(env_.appFolder, ""); !s.ok()) Log("error: pending version not cleared: " + s.reason());
    else if (!pendingVersion_.empty()) Log("the installation of " + pendingVersion_ + " is complete");
  }

  // Staging is removed whatever the result, after a full or a partial installation alike.
  RemoveStagingFolder(folders_.staging);
  // A record is written only when files were to be installed: 1 when all went in, 0 otherwise.
  if (hasFiles) Record(allIn ? 1 : 0, release);
  if (hasFiles && allIn) Log("installed " + std::to_string(report.installed.size()) + " files");
  // A client closed for the copy is started again whatever came of it.
  if (closed && policy_.restart && policy_.close == ClientClose::BeforeCopy) {
    Log("starting the client");
    StartClient(env_.appFolder, std::min(policy_.restartDelayMs, env_.maxRestartDelayMs));
  }
  // "updated to" plus the version is added only when the release names one, as DigestsOnly
  // releases do not.
  if (hasFiles) Finish(result.ok() ? "updated" + (release.version.empty() ? "" : " to " + release.version)
                                   : "failed: " + result.reason());
  return result;
}

}  // namespace update
