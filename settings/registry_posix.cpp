#include "settings/record.h"

// Linux has no registry: the install path and version live only in the application folder's
// own settings, so there is nothing to write here.
void WriteInstallRegistry(const std::string&, const std::string&) {}
