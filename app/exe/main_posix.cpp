/*
 * Collects the arguments after the program name and runs the updater once.
 */
#include <string>
#include <vector>

#include "app/update_app.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  CUpdateApp app;
  app.InitInstance(args);
  return 0;
}
