// "UseProxy" on: transfers follow the system's proxy settings; without any they go direct.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "service/update_intf.h"
#include "tests/support/scoped_env.h"
#include "tests/support/servers.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;

// With both proxy variables emptied, "UseProxy" on finds no proxy and must fall back to a direct
// connection.
TEST(Proxy, OnWithoutASystemProxyGoesDirect) {
  TempDir release, local;
  // The release tree holds update type 1 under folder "1", joined with the separator that ends the
  // temp path.
  WriteFile(release.path() + "1" + release.path().back() + "a.txt", "direct");
  NginxServer web(release.path());
  ASSERT_TRUE(web.ok());
  ScopedEnv http("http_proxy", "");
  ScopedEnv all("all_proxy", "");
  CQIRAUpdateIntf on({{"127.0.0.1", web.port()}}, true);
  ASSERT_TRUE(on.GetRemoteFile(1, "a.txt", local.path() + "on.txt", nullptr, 0).ok());
  EXPECT_EQ(ReadFile(local.path() + "on.txt"), "direct");
}
