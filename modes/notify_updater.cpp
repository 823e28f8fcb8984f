/*
 * Gives the start delay, with the environment value capped at the default so it can only shorten
 * the wait, and builds a Notify-policy engine that uses a supplied discovery result or discovers
 * servers itself.
 */
#include "modes/notify_updater.h"

#include "platform/strings.h"

unsigned NotifyStartDelayMs() {
  return static_cast<unsigned>(platform::EnvMilliseconds("UPD_NOTIFY_START_DELAY_MS", kNotifyStartDelayMs, kNotifyStartDelayMs));
}

CNotifyUpdater::CNotifyUpdater(update::RunEnvironment env, update::NoticeQuestion notice,
                               std::optional<DiscoveryResult> found)
    : engine_(update::PolicyOf(update::Mode::Notify), std::move(env)), notice_(std::move(notice)) {
  if (found)
    engine_.UseDiscovery(std::move(*found));
  else
    engine_.Discover();
}

bool CNotifyUpdater::Run() { return engine_.Run(notice_); }
