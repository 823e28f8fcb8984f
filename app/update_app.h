// The application object: guards against a second updater, reads the command line and runs
// exactly one driver to its end.
#pragma once
#include <string>
#include <vector>

#include "app/instance.h"

class CUpdateApp {
 public:
  // Runs the whole job; always returns false, so the process ends without a message loop.
  bool InitInstance(const std::vector<std::string>& args);

 private:
  app::InstanceGuard instance_;
};
