// "UseProxy" on Linux: on, transfers follow the usual proxy variables (here http_proxy); off,
// they go direct whatever the environment says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "service/update_intf.h"
#include "tests/support/scoped_env.h"
#include "tests/support/servers.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;

// The proxy server answers everything with "via proxy", so the downloaded content shows which
// route a transfer took. The same http_proxy setting applies to both clients.
TEST(Proxy, EnvironmentProxyOnlyWhenSwitchedOn) {
  TempDir release, local;
  WriteFile(release.path() + "1" + release.path().back() + "a.txt", "direct");
  NginxServer web(release.path());
  FaultServer proxy(FaultServer::Kind::Answer, "via proxy");
  ASSERT_TRUE(web.ok());
  ASSERT_TRUE(proxy.ok());
  ScopedEnv http("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()));
  // Both spellings of no_proxy are emptied so that loopback is not exempted from the proxy.
  ScopedEnv none("no_proxy", "");
  ScopedEnv noneUpper("NO_PROXY", "");

  CQIRAUpdateIntf off({{"127.0.0.1", web.port()}}, false);
  ASSERT_TRUE(off.GetRemoteFile(1, "a.txt", local.path() + "off.txt", nullptr, 0).ok());
  EXPECT_EQ(ReadFile(local.path() + "off.txt"), "direct");
  // With the switch off, the proxy must receive no request at all.
  EXPECT_TRUE(proxy.Requests().empty());

  CQIRAUpdateIntf on({{"127.0.0.1", web.port()}}, true);
  ASSERT_TRUE(on.GetRemoteFile(1, "a.txt", local.path() + "on.txt", nullptr, 0).ok());
  EXPECT_EQ(ReadFile(local.path() + "on.txt"), "via proxy");
  auto seen = proxy.Requests();
  ASSERT_EQ(seen.size(), 1u);
  // Through a proxy, the request line carries the absolute URL of the update server, not just the
  // path.
  std::string line = "GET http://127.0.0.1:" + std::to_string(web.port()) + "/1/a.txt HTTP/1.1\r\n";
  EXPECT_EQ(seen[0].head.rfind(line, 0), 0u) << seen[0].head;
}
