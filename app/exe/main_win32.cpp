#include "platform/windows_header.h"

#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/update_app.h"
#include "platform/wide.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);

  // Arguments as the runtime splits them, without the program name, in UTF-8.
  std::vector<std::string> args;
  int argc = 0;
  if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
    for (int i = 1; i < argc; ++i) args.push_back(platform::Narrow(argv[i]));
    LocalFree(argv);
  }

  CUpdateApp app;
  app.InitInstance(args);
  return 0;
}
