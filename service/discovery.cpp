/*
 * Finds the update server for the user's province. Installed version, region and dispatch URL come
 * from the enciphered settings. The dispatch service is asked with the account's province, or the
 * default when the account has none. When dispatch names no host, the ServerIP and ServerPort
 * settings are used instead. The result lists at most one server, where it came from, any dispatch
 * failure, and the proxy choice, which is on unless UseProxy is 0.
 */
#include "service/discovery.h"

#include "platform/net.h"
#include "settings/config_file.h"
#include "settings/directory.h"
#include "settings/layout.h"

bool ResolveHost(const std::string& hostOrAddress, std::string& dotted) {
  if (hostOrAddress.empty()) return false;
  if (platform::IsIPv4Text(hostOrAddress)) {
    dotted = hostOrAddress;
    return true;
  }
  return platform::LookupIPv4(hostOrAddress, dotted);
}

DiscoveryResult DiscoverServers(const std::string& appFolder, const std::string& defaultProvinceCode,
                                const std::string& clientType) {
  DiscoveryResult result;
  std::string dispatchUrl;
  {
    // Scoped so that this reader is destroyed before the network request.
    CCryptConfigFile config(appFolder + settings::kConfigFile, settings::SettingsKeyText());
    config.ReadString("Update", "Version", "", result.InstalledVersion);
    config.ReadString("Update", "Region", "", result.InstalledRegion);
    config.ReadString("Update", "DispatchUrl", "", dispatchUrl);
  }

  CQIRADispatchIntf dispatch;
  dispatch.Initialize(dispatchUrl);
  CQIRAClientIntf_AccountMgr account(appFolder);
  std::string accountText;
  account.GetAccount(accountText);
  S_AreaInfo_Province area;
  account.GetAreaInfo(accountText, area);
  const std::string& province = area.ProvinceCode.empty() ? defaultProvinceCode : area.ProvinceCode;
  std::string request = "<PovCd>" + province + "</PovCd><ClientType>" + clientType + "</ClientType>";
  S_UpdateInfo info;
  platform::Status asked = dispatch.GetUpdateInfo(request, info);
  // A failed dispatch is only recorded, since GetUpdateInfo leaves info empty and the settings
  // fallback below still runs.
  if (!asked.ok()) result.DispatchFailure = asked.reason();

  S_UpdateSerivceAddr server;
  if (!info.Host.empty()) {
    server.Host = info.Host;
    server.Port = info.Port;
    result.From = DiscoveryResult::Source::Dispatch;
  } else {
    CCryptConfigFile config(appFolder + settings::kConfigFile, settings::SettingsKeyText());
    std::string address;
    config.ReadString("Update", "ServerIP", "", address);
    // Only the low 16 bits are kept: 65616 gives 80, and a missing key gives 0.
    server.Port = static_cast<uint16_t>(static_cast<unsigned>(config.ReadInteger("Update", "ServerPort", 0)) & 0xFFFFu);
    std::string dotted;
    // An empty or unresolvable address leaves Host empty, so no server is listed and From stays
    // None.
    if (ResolveHost(address, dotted))
      // Over HTTPS (port 443) the certificate names the host, so the name stays; the lookup
      // still decides whether the server can be used.
      server.Host = server.Port == 443 ? address : dotted;
    if (!server.Host.empty()) result.From = DiscoveryResult::Source::Settings;
  }
  if (!server.Host.empty()) result.Servers.push_back(server);

  CCryptConfigFile user(appFolder + settings::kUserConfigFile, settings::SettingsKeyText());
  result.ProxyEnabled = user.ReadInteger("Server", "UseProxy", 1) != 0;
  return result;
}
