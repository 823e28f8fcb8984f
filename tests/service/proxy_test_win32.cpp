// "UseProxy" on Windows: on, transfers follow the machine's WinHTTP proxy (the setting that
// "netsh winhttp set proxy" writes); off, they go direct whatever the machine says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/windows_header.h"
#include "service/update_intf.h"
#include "tests/support/servers.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;

namespace {

const wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
const wchar_t kValue[] = L"WinHttpSettings";

// Sets the machine's WinHTTP proxy for the test's lifetime and puts the old setting back.
class ScopedWinHttpProxy {
 public:
  explicit ScopedWinHttpProxy(const std::string& proxy) {
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, key_.receive(), nullptr);
    DWORD size = 0;
    had_ = key_ && RegQueryValueExW(key_.get(), kValue, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
    if (had_) {
      old_.resize(size);
      RegQueryValueExW(key_.get(), kValue, nullptr, nullptr, old_.data(), &size);
    }
    // Header (version 0x18, counter, flags: 2 = a named proxy), then the proxy and bypass lists.
    std::vector<BYTE> blob;
    auto dword = [&](DWORD v) {
      for (int i = 0; i < 4; ++i) blob.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    dword(0x18);
    dword(0);
    dword(2);
    dword(static_cast<DWORD>(proxy.size()));
    blob.insert(blob.end(), proxy.begin(), proxy.end());
    dword(0);
    ok_ = key_ && RegSetValueExW(key_.get(), kValue, 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size())) ==
                      ERROR_SUCCESS;
  }
  ~ScopedWinHttpProxy() {
    if (!key_) return;
    if (had_)
      RegSetValueExW(key_.get(), kValue, 0, REG_BINARY, old_.data(), static_cast<DWORD>(old_.size()));
    else
      RegDeleteValueW(key_.get(), kValue);
  }
  bool ok() const { return ok_; }

 private:
  platform::RegKey key_;
  bool had_ = false;
  bool ok_ = false;
  std::vector<BYTE> old_;
};

}  // namespace

TEST(Proxy, MachineProxyOnlyWhenSwitchedOn) {
  TempDir release, local;
  WriteFile(release.path() + "1\\a.txt", "direct");
  NginxServer web(release.path());
  FaultServer proxy(FaultServer::Kind::Answer, "via proxy");
  ASSERT_TRUE(web.ok());
  ASSERT_TRUE(proxy.ok());
  ScopedWinHttpProxy setting("127.0.0.1:" + std::to_string(proxy.port()));
  ASSERT_TRUE(setting.ok());

  CQIRAUpdateIntf off({{"127.0.0.1", web.port()}}, false);
  ASSERT_TRUE(off.GetRemoteFile(1, "a.txt", local.path() + "off.txt", nullptr, 0).ok());
  EXPECT_EQ(ReadFile(local.path() + "off.txt"), "direct");
  EXPECT_TRUE(proxy.Requests().empty());

  CQIRAUpdateIntf on({{"127.0.0.1", web.port()}}, true);
  ASSERT_TRUE(on.GetRemoteFile(1, "a.txt", local.path() + "on.txt", nullptr, 0).ok());
  EXPECT_EQ(ReadFile(local.path() + "on.txt"), "via proxy");
  auto seen = proxy.Requests();
  ASSERT_EQ(seen.size(), 1u);
  // The request for the update server reached the proxy (Wine's WinHTTP writes the request
  // line in origin form, Windows in absolute form; the Host header names the server either way).
  std::string origin = "127.0.0.1:" + std::to_string(web.port());
  EXPECT_NE(seen[0].head.find("/1/a.txt HTTP/1.1\r\n"), std::string::npos) << seen[0].head;
  EXPECT_NE(seen[0].head.find("Host: " + origin + "\r\n"), std::string::npos) << seen[0].head;
}
