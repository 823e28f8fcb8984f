// Finding the update server of the user's province.
#pragma once
#include <string>
#include <vector>

#include "service/update_intf.h"

struct DiscoveryResult {
  enum class Source { None, Dispatch, Settings };
  std::vector<S_UpdateSerivceAddr> Servers;  // empty or exactly one server
  Source From = Source::None;                 // where the server came from
  std::string DispatchFailure;                // why the dispatch service gave none; empty when it did
  bool ProxyEnabled = true;
  std::string InstalledVersion;
  std::string InstalledRegion;
};

// Reads "Config.dat" and "UserConfig.dat" of the application folder appFolder (ending in its
// separator) and asks the dispatch service.
DiscoveryResult DiscoverServers(const std::string& appFolder, const std::string& defaultProvinceCode,
                                const std::string& clientType);

// A dotted IPv4 address is taken as it is; a name is looked up. False when neither works.
bool ResolveHost(const std::string& hostOrAddress, std::string& dotted);
