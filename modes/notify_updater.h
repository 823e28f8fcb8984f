// The silent check-and-notify run of the client itself (-silent with update type 1).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "service/update_intf.h"

// What one run starts from: the application folder and what server discovery found.
struct NotifySetup {
  std::string appFolder;  // ends in its separator
  std::vector<S_UpdateSerivceAddr> servers;
  bool proxyEnabled = true;
  std::string installedVersion;
  std::string installedRegion;
};

// Asks the user about a new version (installed version, new version, website address) and
// returns the notice's end code: 6 to install now, anything else for "not now".
using NoticeQuestion =
    std::function<int(const std::string&, const std::string&, const std::string&)>;

// The client is started this long after the installation, so that a client that was just asked
// to close has ended. A test may shorten (never lengthen) the wait with the environment
// variable UPD_NOTIFY_START_DELAY_MS (milliseconds, 0 to 5000); only test suites set it.
inline constexpr unsigned kNotifyStartDelayMs = 5000;
unsigned NotifyStartDelayMs();

class CNotifyUpdater {
 public:
  // Runs server discovery for province "33" and client type "1" and asks with the
  // new-version notice.
  CNotifyUpdater(int32_t updateType, std::string folderOption);
  // The same run on a given installation with a given way of asking; for tests.
  CNotifyUpdater(int32_t updateType, std::string folderOption, NotifySetup setup,
                 NoticeQuestion notice);
  ~CNotifyUpdater();
  CNotifyUpdater(const CNotifyUpdater&) = delete;
  CNotifyUpdater& operator=(const CNotifyUpdater&) = delete;

  // False when the update description could not be fetched, true otherwise.
  bool Run();

 private:
  void Init(NotifySetup setup);
  int Ask(const std::string& newVersion);

  int32_t updateType_;
  std::string folderOption_;  // kept for the command line's sake; this run has no component
  std::unique_ptr<CQIRAUpdateIntf> transfer_;
  NoticeQuestion notice_;
  std::string appFolder_;
  std::string targetFolder_;
  std::string stagingFolder_;
  std::string descriptionName_;
  std::string installedVersion_;
  std::string installedRegion_;
};
