// The silent background update of one component (-silent with an update type other than 1).
#pragma once
#include "update/engine.h"

class CBackgroundUpdater {
 public:
  // Finds the update server (client type "Client", default province "35").
  explicit CBackgroundUpdater(update::RunEnvironment env);
  CBackgroundUpdater(const CBackgroundUpdater&) = delete;
  CBackgroundUpdater& operator=(const CBackgroundUpdater&) = delete;

  // One update pass per server; false when there was none, when the component list could not
  // be fetched or when a file of the last pass was not installed.
  bool Run();
  const update::UpdateEngine& engine() const { return engine_; }

 private:
  update::UpdateEngine engine_;
};
