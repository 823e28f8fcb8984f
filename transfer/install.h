// Putting staged files in place and the client's close and restart.
#pragma once
#include <string>

#include <vector>

#include "description/file_entry.h"
#include "platform/error.h"

// The clean-up at the start of a run below appFolder: copies a killed run left beside their
// destinations are deleted; a "NAME.bak" goes when NAME is there, and takes NAME's place when
// it is not (a run killed between setting NAME aside and putting the new one in).
void RemoveBackupFiles(const std::string& appFolder);
// Ok when every staged file of the list has its listed MD5 (and, with withSha256, its listed
// SHA-256 too: a signed release lists both); otherwise the first file that does not, and why.
// Nothing is installed then.
platform::Status VerifyStagedFiles(const InstallList& installList, const std::string& stagingFolder,
                                   bool withSha256 = false);

// How a file went in: straight over the old one, or with the old one set aside as NAME.bak
// because it was in use.
enum class InstallHow { Replaced, SetAside };

// What ReplaceFiles did with each file of the list.
struct InstallReport {
  struct Done {
    std::string name;
    InstallHow how;
  };
  struct Failed {
    std::string name;
    platform::Error error;
  };
  std::vector<Done> installed;
  std::vector<Failed> failed;
  bool AllInstalled() const { return failed.empty(); }
};

// Puts every staged file in place, in list order, each only when the bytes copied have its
// listed MD5 (and SHA-256, with withSha256); a file that cannot go in keeps its old content
// and the rest go on.
InstallReport ReplaceFiles(const InstallList& installList, const std::string& stagingFolder,
                           const std::string& targetFolder, bool withSha256 = false);

// The digests the bytes of a copy must have; an empty one is not checked.
struct ExpectedDigests {
  std::string md5;
  std::string sha256;
};
// Asks the running client, if any, to close, and waits a bounded time for its process to end;
// an error says which wait ran out (the installation goes on all the same).
platform::Status CloseClient();
void StartClient(const std::string& appFolder, unsigned delayMs);
void RemoveStagingFolder(const std::string& stagingFolder);
platform::Status WriteInstalledVersion(const std::string& appFolder, const std::string& newVersion);

// "[Update] PendingVersion" of "Config.dat": the version whose installation is under way, set
// before the first file is copied and cleared once every file is in place. Set at the start of
// a run, it tells that an earlier installation was cut short.
std::string ReadPendingVersion(const std::string& appFolder);
platform::Status WritePendingVersion(const std::string& appFolder, const std::string& version);

// Puts one file in place: copies it to a temporary file beside the destination (checking the
// copied bytes against expected) and renames that over the destination, so the destination
// holds its old or its new content, never a part. A rename that fails is tried again for about
// a second; a destination that still cannot be replaced is moved aside to its name + ".bak"
// first and put back when the new file still cannot take its place. An error when the old
// content is still in place.
platform::ErrorOr<InstallHow> InstallFile(const std::string& source, const std::string& destination,
                                          const ExpectedDigests& expected = {});

// Milliseconds to wait after each file is copied beside its destination and before it takes
// the destination's place, after a file in use was set aside, and before the update record is
// written, from the environment
// variable UPD_INSTALL_PAUSE_MS (0 when unset, at most 60000). Lets a test stop the process in
// the middle of an installation.
unsigned InstallPauseMs();
// Waits InstallPauseMs(); nothing when it is 0, as in every real run.
void PauseForTests();
