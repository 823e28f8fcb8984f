// Finding the update server of the user's province.
#pragma once
#include <string>
#include <vector>

#include "service/update_intf.h"

struct DiscoveryResult {
  std::vector<S_UpdateSerivceAddr> Servers;  // empty or exactly one server
  bool ProxyEnabled = true;
  std::string InstalledVersion;
  std::string InstalledRegion;
};

// Reads "Config.dat" and "UserConfig.dat" of the application folder and asks the dispatch service.
DiscoveryResult DiscoverServers(const std::string& defaultProvinceCode, const std::string& clientType);
// The same for the application folder appFolder (ending in its separator).
DiscoveryResult DiscoverServers(const std::string& appFolder, const std::string& defaultProvinceCode,
                                const std::string& clientType);

// A dotted IPv4 address is taken as it is; a name is looked up. False when neither works.
bool ResolveHost(const std::string& hostOrAddress, std::string& dotted);
