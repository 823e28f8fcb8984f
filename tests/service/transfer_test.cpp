// File transfers of CQIRAUpdateIntf against real servers on loopback, natively and under Wine.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "service/update_intf.h"
#include "tests/service/recorder.h"
#include "tests/support/servers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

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

// Every way a transfer can fail gives an error that names its cause, ends within its bound,
// leaves an existing file as it was and leaves no partial or temporary file behind (none of
// these servers names a validator to resume by).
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
  FaultServer drip(FaultServer::Kind::Drip, part);
  FaultServer endless(FaultServer::Kind::EndlessChunked);
  FaultServer huge(FaultServer::Kind::HugeLength, part);
  FaultServer silent(FaultServer::Kind::AcceptSilent);
  for (ServerInstance* s : std::initializer_list<ServerInstance*>{&web, &untrusted, &shortBody, &reset, &stall,
                                                                   &stallBody, &serverError, &redirect, &drip,
                                                                   &endless, &huge, &silent})
    ASSERT_TRUE(s->ok());
  // A port that refuses: the web server's own after it has gone.
  NginxServer gone(release.path());
  ASSERT_TRUE(gone.ok());
  uint16_t refused = gone.port();
  gone.Stop();

  // Small bounds: no data for 1 s, less than 1 KiB in a 1 s window, 3 s in all.
  const platform::TransferBounds bounds{3000, 1024, 1000};
  struct Case {
    const char* what;
    uint16_t port;
    const char* name;
    const char* why;        // in the error's reason
    int64_t maxBytes = -1;  // the listed size
  } cases[] = {
      {"connection refused", refused, "a.txt", nullptr},
      {"404", web.port(), "missing.txt", "HTTP 404"},
      {"name leaving the type's tree", web.port(), "..\\1\\a.txt", "leaves"},
      {"500", serverError.port(), "a.txt", "HTTP 500"},
      {"redirect", redirect.port(), "a.txt", "HTTP 302"},
      {"body shorter than Content-Length", shortBody.port(), "a.txt", nullptr},
      {"connection reset mid-body", reset.port(), "a.txt", nullptr},
      {"no answer", stall.port(), "a.txt", "no data for 1 s"},
      {"answer stops mid-body", stallBody.port(), "a.txt", "no data for 1 s"},
      {"untrusted certificate", untrusted.port(), "a.txt", nullptr},
      {"one byte every 300 ms", drip.port(), "a.txt", "less than 1024 bytes in 1 s"},
      {"a chunked body that never ends", endless.port(), "a.txt", "whole transfer over 3 s"},
      {"a chunked body past the listed size", endless.port(), "a.txt", "body over the listed size of 5000 bytes", 5000},
      {"Content-Length over the listed size", huge.port(), "a.txt",
       "Content-Length 1000000000000000 over the listed size of 5000 bytes", 5000},
      {"file larger than listed", web.port(), "a.txt", "Content-Length 5000 over the listed size of 4999 bytes", 4999},
      {"accepted, never read nor answered", silent.port(), "a.txt", "no data for 1 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir local;
    WriteFile(Join(local, "kept.txt"), "old");
    CQIRAUpdateIntf intf = Client(c.port);
    intf.SetTransferTimeout(1000);
    intf.SetTransferBounds(bounds);
    Recorder rec;
    auto got = intf.GetRemoteFile(1, c.name, Join(local, "new.txt"), rec.window(), platform::kReportMessage, c.maxBytes);
    ASSERT_FALSE(got.ok());
    if (c.why) EXPECT_NE(got.error().reason.find(c.why), std::string::npos) << got.error().reason;
    EXPECT_FALSE(intf.GetRemoteFile(1, c.name, Join(local, "kept.txt"), nullptr, 0, c.maxBytes).ok());
    EXPECT_EQ(ReadFile(Join(local, "kept.txt")), "old");
    EXPECT_EQ(FilesIn(local).size(), 1u);
    for (const auto& r : rec.reports) EXPECT_NE(static_cast<intptr_t>(r.wParam), r.lParam);
  }
  for (const auto& uri : web.RequestedPaths())  // ".." never left
    EXPECT_TRUE(uri == "/1/missing.txt" || uri == "/1/a.txt") << uri;
  EXPECT_EQ(stall.Requests().size(), 2u);    // the stalled server was reached, then given up
  EXPECT_EQ(drip.Requests().size(), 2u);
  EXPECT_TRUE(silent.Requests().empty());    // connected, never read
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

// A download cut short keeps what arrived; the next call asks only for the rest, unless the
// file on the server has changed since (its validator with it), when it starts over.
TEST(Transfer, ResumesWhatACutShortDownloadKept) {
  const size_t size = 64u << 20;
  const std::string body = Bytes(size);
  const std::string changed = Bytes(size + 1).substr(1) + "!";  // another size: another ETag
  for (bool change : {false, true}) {
    SCOPED_TRACE(change ? "changed on the server" : "unchanged");
    TempDir release, local;
    WriteFile(Join(release, "1/big.bin"), body);
    NginxServer::Options slow;
    slow.limitRate = "16m";
    NginxServer srv(release.path(), slow);
    ASSERT_TRUE(srv.ok());
    CQIRAUpdateIntf intf = Client(srv.port());
    const std::string target = Join(local, "big.bin"), part = target + ".part";

    // Cut at about half: the server goes away while the transfer runs.
    std::thread cut([&] {
      WaitUntil([&] { return platform::FileSize(part) >= int64_t(size / 2); }, 60000);
      srv.Stop();
    });
    auto first = intf.GetRemoteFile(1, "big.bin", target, nullptr, 0, int64_t(size + 1));
    cut.join();
    ASSERT_FALSE(first.ok());
    const int64_t kept = platform::FileSize(part);
    ASSERT_GE(kept, int64_t(size / 2));
    ASSERT_LT(kept, int64_t(size));
    EXPECT_FALSE(platform::PathExists(target));

    if (change) WriteFile(Join(release, "1/big.bin"), changed);
    ASSERT_TRUE(srv.SetLimitRate(""));
    auto second = intf.GetRemoteFile(1, "big.bin", target, nullptr, 0, int64_t(size + 1));
    ASSERT_TRUE(second.ok()) << second.error().reason;
    const std::string& want = change ? changed : body;
    EXPECT_EQ(second.value(), int64_t(want.size()));
    EXPECT_TRUE(ReadFile(target) == want);
    EXPECT_EQ(FilesIn(local).size(), 1u);  // neither the partial file nor its validator stays
    const auto log = srv.Requests();
    ASSERT_FALSE(log.empty());
    if (change) {
      EXPECT_EQ(intf.ResumedFrom(), 0);
      EXPECT_EQ(log.back().status, 200);
      EXPECT_EQ(log.back().bytes, (long long)want.size());
    } else {
      EXPECT_EQ(intf.ResumedFrom(), kept);
      EXPECT_EQ(log.back().status, 206);
      EXPECT_EQ(log.back().bytes, (long long)(size - kept));  // only the missing bytes
    }
  }
}
