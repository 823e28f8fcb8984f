// File transfers of CQIRAUpdateIntf against real servers on loopback, natively and under Wine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "service/update_intf.h"
#include "tests/service/recorder.h"
#include "tests/support/servers.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;
using service_test::Recorder;

namespace {

// Joins with the separator of this build's temporary folders.
std::string Join(const TempDir& dir, const std::string& relative) {
  std::string out = dir.path();
  char sep = out.back();
  for (char c : relative) out += (c == '\\' || c == '/') ? sep : c;
  return out;
}

std::vector<std::string> FilesIn(const TempDir& dir) {
  std::vector<std::string> out;
  platform::FindFiles(dir.path(), "*", true, out);
  return out;
}

std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

CQIRAUpdateIntf Client(uint16_t port) { return CQIRAUpdateIntf({{"127.0.0.1", port}}, false); }

}  // namespace

TEST(Transfer, FetchesFilesByTypeAndEncodedName) {
  TempDir release, local;
  const std::string body = Bytes(100000);
  WriteFile(Join(release, "1/UpdateConfig.ini"), "[Update]\r\n");
  WriteFile(Join(release, "1/sub dir/\xE4\xB8\xAD\xE6\x96\x87 a+b#%.dll"), body);
  WriteFile(Join(release, "7/empty.txt"), "");
  NginxServer srv(release.path());
  ASSERT_TRUE(srv.ok());
  srv.ExpectRequest("/1/sub%20dir/%E4%B8%AD%E6%96%87%20a%2Bb%23%25.dll");
  CQIRAUpdateIntf intf = Client(srv.port());

  Recorder rec;
  EXPECT_TRUE(intf.GetRemoteFile(1, "sub dir\\\xE4\xB8\xAD\xE6\x96\x87 a+b#%.dll", Join(local, "a.dll"), rec.window(),
                               platform::kReportMessage).ok());
  EXPECT_EQ(ReadFile(Join(local, "a.dll")), body);
  ASSERT_FALSE(rec.reports.empty());
  EXPECT_EQ(rec.reports.back().message, platform::kReportMessage);
  EXPECT_EQ(rec.reports.back().wParam, body.size());
  EXPECT_EQ(rec.reports.back().lParam, static_cast<intptr_t>(body.size()));

  // An existing file is replaced; without a window nothing is reported.
  WriteFile(Join(local, "UpdateConfig.ini"), "old content that is longer");
  EXPECT_TRUE(intf.GetRemoteFile(1, "UpdateConfig.ini", Join(local, "UpdateConfig.ini"), nullptr, 0).ok());
  EXPECT_EQ(ReadFile(Join(local, "UpdateConfig.ini")), "[Update]\r\n");

  // Another update type, and an empty file whose completion report is 0, 0.
  Recorder rec2;
  EXPECT_TRUE(intf.GetRemoteFile(7, "empty.txt", Join(local, "empty.txt"), rec2.window(), platform::kReportMessage).ok());
  EXPECT_EQ(ReadFile(Join(local, "empty.txt")), "");
  ASSERT_EQ(rec2.reports.size(), 1u);
  EXPECT_EQ(rec2.reports[0].wParam, 0u);
  EXPECT_EQ(rec2.reports[0].lParam, 0);
  EXPECT_EQ(FilesIn(local).size(), 3u);  // no temporary file left behind
}

TEST(Transfer, ReportsProgressThenOneCompletion) {
  TempDir release, local;
  const std::string body = Bytes(384 * 1024);
  WriteFile(Join(release, "1/big.bin"), body);
  NginxServer::Options slow;
  slow.limitRate = "256k";
  NginxServer srv(release.path(), slow);
  ASSERT_TRUE(srv.ok());
  CQIRAUpdateIntf intf = Client(srv.port());
  Recorder rec;
  ASSERT_TRUE(intf.GetRemoteFile(1, "big.bin", Join(local, "big.bin"), rec.window(), platform::kReportMessage).ok());
  ASSERT_GE(rec.reports.size(), 2u);
  for (size_t i = 0; i + 1 < rec.reports.size(); ++i) {
    EXPECT_NE(static_cast<intptr_t>(rec.reports[i].wParam), rec.reports[i].lParam);
    EXPECT_EQ(rec.reports[i].lParam, static_cast<intptr_t>(body.size()));
  }
  EXPECT_EQ(rec.reports.back().wParam, body.size());
  EXPECT_EQ(rec.reports.back().lParam, static_cast<intptr_t>(body.size()));
  EXPECT_EQ(ReadFile(Join(local, "big.bin")), body);
}

TEST(Transfer, ServerGoneAndBackOnTheSamePort) {
  TempDir release, local;
  WriteFile(Join(release, "1/a.txt"), "A");
  NginxServer srv(release.path());
  ASSERT_TRUE(srv.ok());
  CQIRAUpdateIntf intf = Client(srv.port());
  srv.Stop();
  EXPECT_FALSE(intf.GetRemoteFile(1, "a.txt", Join(local, "a.txt"), nullptr, 0).ok());
  EXPECT_TRUE(FilesIn(local).empty());
  ASSERT_TRUE(srv.Start());
  EXPECT_TRUE(intf.GetRemoteFile(1, "a.txt", Join(local, "a.txt"), nullptr, 0).ok());
  EXPECT_EQ(ReadFile(Join(local, "a.txt")), "A");
}

// Every way a transfer can fail gives -1, leaves an existing file as it was and leaves no
// partial or temporary file behind.
TEST(Transfer, FailuresLeaveNoFileUnderTheRealName) {
  TempDir release;
  WriteFile(Join(release, "1/a.txt"), Bytes(5000));
  NginxServer web(release.path());
  NginxServer::Options tls;
  tls.tls = true;
  NginxServer untrusted(release.path(), tls);
  const std::string part = Bytes(3000);
  FaultServer shortBody(FaultServer::Kind::ShortBody, part);
  FaultServer reset(FaultServer::Kind::Reset, part);
  FaultServer stall(FaultServer::Kind::Stall);
  FaultServer stallBody(FaultServer::Kind::StallBody, part);
  FaultServer serverError(FaultServer::Kind::Answer, "oops", 500);
  FaultServer redirect(FaultServer::Kind::Answer, "", 302);
  for (ServerInstance* s : std::initializer_list<ServerInstance*>{&web, &untrusted, &shortBody, &reset, &stall,
                                                                   &stallBody, &serverError, &redirect})
    ASSERT_TRUE(s->ok());
  // A port that refuses: the web server's own after it has gone.
  NginxServer gone(release.path());
  ASSERT_TRUE(gone.ok());
  uint16_t refused = gone.port();
  gone.Stop();

  struct Case {
    const char* what;
    uint16_t port;
    const char* name;
  } cases[] = {
      {"connection refused", refused, "a.txt"},
      {"404", web.port(), "missing.txt"},
      {"name leaving the type's tree", web.port(), "..\\1\\a.txt"},
      {"500", serverError.port(), "a.txt"},
      {"redirect", redirect.port(), "a.txt"},
      {"body shorter than Content-Length", shortBody.port(), "a.txt"},
      {"connection reset mid-body", reset.port(), "a.txt"},
      {"no answer", stall.port(), "a.txt"},
      {"answer stops mid-body", stallBody.port(), "a.txt"},
      {"untrusted certificate", untrusted.port(), "a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir local;
    WriteFile(Join(local, "kept.txt"), "old");
    CQIRAUpdateIntf intf = Client(c.port);
    intf.SetTransferTimeout(1000);
    Recorder rec;
    EXPECT_FALSE(intf.GetRemoteFile(1, c.name, Join(local, "new.txt"), rec.window(), platform::kReportMessage).ok());
    EXPECT_FALSE(intf.GetRemoteFile(1, c.name, Join(local, "kept.txt"), nullptr, 0).ok());
    EXPECT_EQ(ReadFile(Join(local, "kept.txt")), "old");
    EXPECT_EQ(FilesIn(local).size(), 1u);
    for (const auto& r : rec.reports) EXPECT_NE(static_cast<intptr_t>(r.wParam), r.lParam);
  }
  for (const auto& uri : web.RequestedPaths()) EXPECT_EQ(uri, "/1/missing.txt");  // ".." never left
  EXPECT_EQ(stall.Requests().size(), 2u);    // the stalled server was reached, then given up
}

TEST(Transfer, NeedsAServer) {
  TempDir release, local;
  WriteFile(Join(release, "1/a.txt"), "A");
  NginxServer srv(release.path());
  ASSERT_TRUE(srv.ok());
  CQIRAUpdateIntf none;
  EXPECT_FALSE(none.GetRemoteFile(1, "a.txt", Join(local, "a.txt"), nullptr, 0).ok());
  CQIRAUpdateIntf emptyList({}, true);
  EXPECT_FALSE(emptyList.GetRemoteFile(1, "a.txt", Join(local, "a.txt"), nullptr, 0).ok());
  EXPECT_TRUE(FilesIn(local).empty());
  EXPECT_TRUE(srv.RequestedPaths().empty());

  // The list is copied: the caller's may go at once. InitServiceAddr selects another server.
  std::vector<S_UpdateSerivceAddr> list{{"127.0.0.1", srv.port()}};
  CQIRAUpdateIntf copied(list, false);
  list.clear();
  EXPECT_TRUE(copied.GetRemoteFile(1, "a.txt", Join(local, "a.txt"), nullptr, 0).ok());
  none.InitServiceAddr({"127.0.0.1", srv.port()}, false);
  EXPECT_TRUE(none.GetRemoteFile(1, "a.txt", Join(local, "b.txt"), nullptr, 0).ok());
  EXPECT_EQ(ReadFile(Join(local, "b.txt")), "A");
}
