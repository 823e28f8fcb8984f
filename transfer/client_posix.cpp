// The Linux build updates components only (the silent background mode): there is no client
// window to close and no client executable to start, so both operations do nothing.
#include "transfer/install.h"

platform::Status CloseClient() { return {}; }

void StartClient(const std::string&, unsigned) {}
