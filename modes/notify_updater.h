// The silent check-and-notify run of the client itself (-silent with update type 1).
#pragma once
#include <optional>

#include "update/engine.h"

// The client is started this long after the installation, so that a client that was just asked
// to close has ended. A test may shorten (never lengthen) the wait with the environment
// variable UPD_NOTIFY_START_DELAY_MS (milliseconds, 0 to 5000); only test suites set it.
inline constexpr unsigned kNotifyStartDelayMs = 5000;
unsigned NotifyStartDelayMs();

class CNotifyUpdater {
 public:
  // Runs server discovery for province "33" and client type "1", or uses found when given
  // (tests), and asks with notice.
  CNotifyUpdater(update::RunEnvironment env, update::NoticeQuestion notice,
                 std::optional<DiscoveryResult> found = std::nullopt);
  CNotifyUpdater(const CNotifyUpdater&) = delete;
  CNotifyUpdater& operator=(const CNotifyUpdater&) = delete;

  // False when the update description could not be fetched, true otherwise.
  bool Run();
  const update::UpdateEngine& engine() const { return engine_; }

 private:
  update::UpdateEngine engine_;
  update::NoticeQuestion notice_;
};
