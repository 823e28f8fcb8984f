/*
 * Builds the engine with the background policy, finds the server at construction, then runs it.
 */
#include "modes/background_updater.h"

CBackgroundUpdater::CBackgroundUpdater(update::RunEnvironment env)
    : engine_(update::PolicyOf(update::Mode::Background), std::move(env)) {
  engine_.Discover();
}

bool CBackgroundUpdater::Run() { return engine_.Run({}); }
