// Server discovery against the real dispatch service and a recording server on loopback.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "service/discovery.h"
#include "settings/config_file.h"
#include "settings/layout.h"
#include "tests/support/servers.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;

namespace {

using Keys = std::map<std::string, std::string>;  // "Section/Key" -> value

// Splits each "Section/Key" at its first slash and writes the value through an encrypted config
// file opened with the settings key text. A failed write ends only this helper, so the calling
// test goes on with a file that may be incomplete, and the failure message names the file.
void WriteSettings(const std::string& path, const Keys& keys) {
  CCryptConfigFile file(path, settings::SettingsKeyText());
  for (const auto& [sk, value] : keys) {
    size_t slash = sk.find('/');
    ASSERT_NE(file.WriteString(sk.substr(0, slash), sk.substr(slash + 1), value), 0) << path;
  }
}

// An application folder with the given "Config.dat" and "UserConfig.dat" keys (none: no file).
struct AppFolder {
  TempDir dir;
  // File names are appended straight to dir.path(). An empty key map writes no file at all, which
  // is how tests model a settings file that is missing.
  AppFolder(const Keys& config, const Keys& user) {
    if (!config.empty()) WriteSettings(dir.path() + settings::kConfigFile, config);
    if (!user.empty()) WriteSettings(dir.path() + settings::kUserConfigFile, user);
  }
};

}  // namespace

// The map has a default section and an "11/Client" section. The first run's "35/1" matches no
// section, so the default answers. The second run matches "11/Client" exactly.
TEST(Discovery, DispatchAnswerIsUsedVerbatim) {
  TempDir maps;
  WriteFile(maps.path() + "map.ini",
            "[default]\nHost=update.example.invalid\nPort=8080\n[11/Client]\nHost=10.9.8.7\nPort=65535\n");
  // Serves answers from map.ini and logs one line per request.
  DispatchServer dispatch(maps.path() + "map.ini");
  ASSERT_TRUE(dispatch.ok());

  // A name is taken as it is, without a lookup; "ServerIP" is not used.
  AppFolder app({{"Update/DispatchUrl", dispatch.Url()}, {"Update/ServerIP", "127.0.0.1"},
                 {"Update/ServerPort", "81"}, {"Update/Version", "1.2.3.4"}, {"Update/Region", "east"}},
                {});
  // The dispatch answer wins over "ServerIP" / "ServerPort". Its host name comes back as written,
  // with no lookup.
  DiscoveryResult r = DiscoverServers(app.dir.path(), "35", "1");
  ASSERT_EQ(r.Servers.size(), 1u);
  EXPECT_EQ(r.Servers[0].Host, "update.example.invalid");
  EXPECT_EQ(r.Servers[0].Port, 8080);
  EXPECT_EQ(r.InstalledVersion, "1.2.3.4");
  EXPECT_EQ(r.InstalledRegion, "east");
  // No UserConfig.dat exists here, and a missing "UseProxy" counts as on.
  EXPECT_TRUE(r.ProxyEnabled);

  // The account's province code takes the default's place.
  AppFolder other({{"Update/DispatchUrl", dispatch.Url()}},
                  {{"Account/Account", "user1"}, {"Account/ProvinceCode", "11"}, {"Server/UseProxy", "0"}});
  // "Client" is passed in, but "11" comes from UserConfig.dat's ProvinceCode, not from the "35"
  // argument, so the request is 11/Client. "UseProxy" "0" turns the proxy off.
  r = DiscoverServers(other.dir.path(), "35", "Client");
  ASSERT_EQ(r.Servers.size(), 1u);
  EXPECT_EQ(r.Servers[0].Host, "10.9.8.7");
  EXPECT_EQ(r.Servers[0].Port, 65535);
  EXPECT_FALSE(r.ProxyEnabled);
  // Each log line has the form "province/type -> host:port". It confirms which key the service
  // actually received.
  std::string log = dispatch.Log();
  EXPECT_NE(log.find("35/1 -> update.example.invalid:8080"), std::string::npos) << log;
  EXPECT_NE(log.find("11/Client -> 10.9.8.7:65535"), std::string::npos) << log;
}

TEST(Discovery, SendsExactlyTheRequestOfEachRun) {
  // Answers every request with the same body and records each request's head and body.
  FaultServer recorder(FaultServer::Kind::Answer, "<Host>h</Host><Port>1</Port>");
  ASSERT_TRUE(recorder.ok());
  // The "dispatch" suffix becomes the path in the request line checked below.
  AppFolder app({{"Update/DispatchUrl", recorder.Url() + "dispatch"}}, {});
  struct Run {
    const char* province;
    const char* type;
  } runs[] = {{"35", "1"}, {"33", "1"}, {"35", "Client"}};
  // Results are ignored; only the recorded requests matter.
  for (const Run& run : runs) DiscoverServers(app.dir.path(), run.province, run.type);
  auto seen = recorder.Requests();
  ASSERT_EQ(seen.size(), 3u);
  // The body is bare XML-like elements, with no declaration and no trailing newline. The dispatch
  // service rejects both of those with 400.
  EXPECT_EQ(seen[0].body, "<PovCd>35</PovCd><ClientType>1</ClientType>");
  EXPECT_EQ(seen[1].body, "<PovCd>33</PovCd><ClientType>1</ClientType>");
  EXPECT_EQ(seen[2].body, "<PovCd>35</PovCd><ClientType>Client</ClientType>");
  // rfind at position 0 returning 0 is a starts-with test, so the request line must begin the
  // head.
  for (const auto& s : seen) EXPECT_EQ(s.head.rfind("POST /dispatch HTTP/1.1\r\n", 0), 0u) << s.head;
}

// No usable dispatch answer: the server of "ServerIP" / "ServerPort" is used.
TEST(Discovery, FallsBackToTheConfiguredServer) {
  FaultServer notFound(FaultServer::Kind::Answer, "no server", 404);
  FaultServer garbage(FaultServer::Kind::Answer, "<Host>h</Host>");
  FaultServer bigPort(FaultServer::Kind::Answer, "<Host>h</Host><Port>65536</Port>");
  FaultServer emptyHost(FaultServer::Kind::Answer, "<Host></Host><Port>80</Port>");
  for (auto* s : {&notFound, &garbage, &bigPort, &emptyHost}) ASSERT_TRUE(s->ok());

  // Each case gives the expected fallback. For example, "65616" keeps only the low 16 bits: 65616
  // − 65536 = 80. A missing port yields 0. An empty or unresolvable address yields no server. A
  // port of 443 keeps the name instead of an address.
  struct Case {
    std::string what, url, ip, port;  // port "-": key missing
    bool found;
    std::string host;
    uint16_t expectPort;
  } cases[] = {
      {"no dispatch address, dotted address", "", "10.1.2.3", "8080", true, "10.1.2.3", 8080},
      {"dispatch answers 404", notFound.Url(), "10.1.2.3", "80", true, "10.1.2.3", 80},
      {"answer without a port", garbage.Url(), "10.1.2.3", "80", true, "10.1.2.3", 80},
      {"answer with a port beyond 16 bits", bigPort.Url(), "10.1.2.3", "80", true, "10.1.2.3", 80},
      {"answer with an empty host", emptyHost.Url(), "10.1.2.3", "80", true, "10.1.2.3", 80},
      {"unreachable dispatch, name looked up", "http://127.0.0.1:1/", "localhost", "8080", true, "127.0.0.1", 8080},
      {"port beyond 16 bits keeps the low 16", "", "10.1.2.3", "65616", true, "10.1.2.3", 80},
      {"missing port", "", "10.1.2.3", "-", true, "10.1.2.3", 0},
      {"HTTPS keeps the name for the certificate", "", "localhost", "443", true, "localhost", 443},
      {"empty address", "", "", "80", false, "", 0},
      {"unknown name", "", "no-such-host.invalid", "80", false, "", 0},
      {"not a URL", "ftp://127.0.0.1/", "10.1.2.3", "80", true, "10.1.2.3", 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // "ServerIP" is written even when it is empty, so the "empty address" case has the key present
    // with an empty value.
    Keys config{{"Update/ServerIP", c.ip}};
    // With no URL there is no "DispatchUrl" key at all, which is different from an empty one.
    if (!c.url.empty()) config["Update/DispatchUrl"] = c.url;
    if (c.port != "-") config["Update/ServerPort"] = c.port;
    AppFolder app(config, {});
    DiscoveryResult r = DiscoverServers(app.dir.path(), "35", "1");
    // A size mismatch stops the whole loop, so later cases do not index an empty Servers list.
    ASSERT_EQ(r.Servers.size(), c.found ? 1u : 0u);
    if (c.found) {
      EXPECT_EQ(r.Servers[0].Host, c.host);
      EXPECT_EQ(r.Servers[0].Port, c.expectPort);
    }
  }
}

// Only "0" turns the proxy off. Any other value, "5" included, and a missing key both leave it on.
TEST(Discovery, ProxySwitchAndMissingSettings) {
  struct Case {
    const char* useProxy;  // nullptr: key missing
    bool expected;
  } cases[] = {{"0", false}, {"5", true}, {"1", true}, {nullptr, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.useProxy ? c.useProxy : "missing");
    Keys user{{"Account/Account", "u"}};
    if (c.useProxy) user["Server/UseProxy"] = c.useProxy;
    AppFolder app({}, user);
    EXPECT_EQ(DiscoverServers(app.dir.path(), "35", "1").ProxyEnabled, c.expected);
  }
  // No settings files at all: nothing found, nothing fails.
  AppFolder empty({}, {});
  DiscoveryResult r = DiscoverServers(empty.dir.path(), "35", "1");
  EXPECT_TRUE(r.Servers.empty());
  // Even with no settings, the proxy defaults to on and the version and region are empty strings.
  EXPECT_TRUE(r.ProxyEnabled);
  EXPECT_EQ(r.InstalledVersion, "");
  EXPECT_EQ(r.InstalledRegion, "");
}

// On failure the output argument is left untouched. A dotted address passes through as it is, and
// "localhost" gives the IPv4 loopback.
TEST(Discovery, ResolveHost) {
  std::string out = "unchanged";
  EXPECT_FALSE(ResolveHost("", out));
  EXPECT_EQ(out, "unchanged");
  EXPECT_FALSE(ResolveHost("no-such-host.invalid", out));
  EXPECT_EQ(out, "unchanged");
  EXPECT_TRUE(ResolveHost("192.168.0.1", out));
  EXPECT_EQ(out, "192.168.0.1");
  EXPECT_TRUE(ResolveHost("localhost", out));
  EXPECT_EQ(out, "127.0.0.1");
}
