// update-dispatch itself: which entry answers, and what it rejects.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/http.h"
#include "tests/support/servers.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;

namespace {

// Accepts any response head and appends each body chunk to text, so the whole answer can be
// compared afterwards.
class Collect : public platform::HttpSink {
 public:
  bool Begin(const platform::HttpHead&) override { return true; }
  bool Write(const char* data, size_t size) override {
    text.append(data, size);
    return true;
  }
  std::string text;
};

}  // namespace

// Lookup prefers the "province/type" section and then the province section. With no default
// section, an unknown province gets 404.
TEST(DispatchService, AnswersFromTheMapAndRejectsTheRest) {
  TempDir maps;
  WriteFile(maps.path() + "map.ini", "[35]\nHost=h35\nPort=80\n[35/Client]\nHost=h35c\nPort=443\n");
  DispatchServer dispatch(maps.path() + "map.ini");
  ASSERT_TRUE(dispatch.ok());

  // Bodies are rejected with 400 for an XML declaration, a missing ClientType, a '<' inside a
  // value, or a trailing newline. A 2000-digit province code exceeds the size limit (413), and GET
  // gets 405.
  struct Case {
    const char* method;
    std::string body;
    int status;
    std::string answer;  // checked for 200
  } cases[] = {
      {"POST", "<PovCd>35</PovCd><ClientType>Client</ClientType>", 200, "<Host>h35c</Host><Port>443</Port>"},
      {"POST", "<PovCd>35</PovCd><ClientType>1</ClientType>", 200, "<Host>h35</Host><Port>80</Port>"},
      {"POST", "<PovCd>99</PovCd><ClientType>1</ClientType>", 404, ""},  // no entry, no default
      {"POST", "<?xml version=\"1.0\"?><PovCd>35</PovCd><ClientType>1</ClientType>", 400, ""},
      {"POST", "<PovCd>35</PovCd>", 400, ""},
      {"POST", "<PovCd>3<5</PovCd><ClientType>1</ClientType>", 400, ""},
      {"POST", "<PovCd>35</PovCd><ClientType>1</ClientType>\n", 400, ""},
      {"POST", "<PovCd>" + std::string(2000, '3') + "</PovCd><ClientType>1</ClientType>", 413, ""},
      {"GET", "", 405, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 60));
    // Each case uses a fresh request, sink and client, so no connection or state carries over
    // between cases.
    platform::HttpRequest req;
    req.url = dispatch.Url();
    req.method = c.method;
    req.body = c.body;
    req.contentType = "text/plain";
    req.timeoutMs = 5000;
    Collect sink;
    platform::HttpClient client;
    platform::HttpResult r = client.Transfer(req, sink);
    EXPECT_EQ(r.status, c.status) << r.error;
    if (c.status == 200) EXPECT_EQ(sink.text, c.answer);
  }
  // One line per request after the start-up line.
  std::istringstream log(dispatch.Log());
  // Rejected requests are logged too: the count is the start-up line plus one per case.
  int lines = 0;
  for (std::string line; std::getline(log, line);) ++lines;
  EXPECT_EQ(lines, 1 + static_cast<int>(std::size(cases))) << dispatch.Log();
}

// 70000 exceeds 16 bits. Building the server must raise exactly this nonfatal failure, which the
// macro captures; if no such failure occurs, the test fails.
TEST(DispatchService, RefusesABadMap) {
  TempDir maps;
  WriteFile(maps.path() + "bad.ini", "[default]\nHost=h\nPort=70000\n");
  std::string map = maps.path() + "bad.ini";
  EXPECT_NONFATAL_FAILURE({ DispatchServer bad(map); }, "Port must be a number from 0 to 65535");
}
