// "UseProxy" on: transfers follow the system's proxy settings; without any they go direct.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "service/update_intf.h"
#include "tests/support/servers.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;

namespace {

void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  if (value.empty())
    unsetenv(name);
  else
    setenv(name, value.c_str(), 1);
#endif
}

// Sets a variable for the test's lifetime and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    old_ = old ? old : "";
    SetEnv(name, value);
  }
  ~ScopedEnv() { SetEnv(name_, old_); }

 private:
  const char* name_;
  std::string old_;
};

}  // namespace

TEST(Proxy, OnWithoutASystemProxyGoesDirect) {
  TempDir release, local;
  WriteFile(release.path() + "1" + release.path().back() + "a.txt", "direct");
  NginxServer web(release.path());
  ASSERT_TRUE(web.ok());
  ScopedEnv http("http_proxy", "");
  ScopedEnv all("all_proxy", "");
  CQIRAUpdateIntf on({{"127.0.0.1", web.port()}}, true);
  ASSERT_NE(on.GetRemoteFile(1, "a.txt", local.path() + "on.txt", nullptr, 0), -1);
  EXPECT_EQ(ReadFile(local.path() + "on.txt"), "direct");
}
