// The test servers themselves, from both builds: what other tests rely on when they use them.
#include <gtest/gtest.h>

#include "tests/support/servers.h"
#include "tests/support/servers_os.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;

namespace {

// Builds the "host:port" address that os::Http connects to.
std::string Addr(const ServerInstance& s) { return s.host() + ":" + std::to_string(s.port()); }

}  // namespace

// Checks serving, 404 handling, the request log (bytes 5 is the length of "hello"), Stop, and that
// SetLimitRate brings the stopped server back serving the same file.
TEST(TestServers, NginxServesLogsAndRestarts) {
  TempDir dir;
  WriteFile(dir.path() + "1" + testing_support::kPathSep + "a.txt", "hello");
  NginxServer srv(dir.path());
  ASSERT_TRUE(srv.ok());
  srv.ExpectRequest("/1/a.txt");

  os::Reply r = os::Http("GET", Addr(srv), "/1/a.txt");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "hello");
  EXPECT_EQ(os::Http("GET", Addr(srv), "/1/none.txt").status, 404);
  auto log = srv.Requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].uri, "/1/a.txt");
  EXPECT_EQ(log[0].status, 200);
  EXPECT_EQ(log[0].bytes, 5);
  EXPECT_EQ(log[1].status, 404);

  srv.Stop();
  // Status 0 means no HTTP reply arrived, because nothing is listening after Stop.
  EXPECT_EQ(os::Http("GET", Addr(srv), "/1/a.txt").status, 0);
  ASSERT_TRUE(srv.SetLimitRate("1k"));
  // Succeeding here shows that SetLimitRate restarts the server on the same address.
  EXPECT_EQ(os::Http("GET", Addr(srv), "/1/a.txt").body, "hello");
}

TEST(TestServers, NginxWithTlsHasACertificate) {
  TempDir dir;
  NginxServer::Options o;
  o.tls = true;
  NginxServer srv(dir.path(), o);
  ASSERT_TRUE(srv.ok());
  // rfind at 0 is a starts-with test. The certificate is served as PEM so that clients can be
  // given it to trust.
  EXPECT_EQ(srv.BaseUrl().rfind("https://", 0), 0u);
  EXPECT_NE(srv.CertificatePem().find("BEGIN CERTIFICATE"), std::string::npos);
}

TEST(TestServers, FaultServersRecordAndMisbehave) {
  // An Answer server replies 200 with its fixed body to any method and path.
  FaultServer answer(FaultServer::Kind::Answer, "<Host>h</Host>");
  ASSERT_TRUE(answer.ok());
  os::Reply r = os::Http("POST", Addr(answer), "/x");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "<Host>h</Host>");
  auto reqs = answer.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].head.rfind("POST /x HTTP/1.1\r\n", 0), 0u);

  FaultServer shortBody(FaultServer::Kind::ShortBody, "abc");
  ASSERT_TRUE(shortBody.ok());
  // The short reply is ignored here; what matters is that the request is still recorded.
  os::Http("GET", Addr(shortBody), "/y");
  EXPECT_EQ(shortBody.Requests().size(), 1u);
}
