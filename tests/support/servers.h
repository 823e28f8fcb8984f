// Real servers on 127.0.0.1 for tests of both builds: nginx serving a folder, the dispatch
// service update-dispatch, and small fault servers for what nginx cannot do on demand. All of
// them run natively, under the control daemon updtestd, which the first use starts and which
// ends with the test program (tests/support/README.md).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// One line of nginx's access log.
struct AccessEntry {
  std::string method;
  std::string uri;  // as the client sent it, percent-encoding included
  int status = 0;
  long long bytes = 0;  // body bytes sent
};

// A request a fault server received.
struct CapturedRequest {
  std::string head;  // request line and headers, ending with the empty line
  std::string body;
};

// Common part: an instance the daemon runs, removed when the object goes.
class ServerInstance {
 public:
  ServerInstance(const ServerInstance&) = delete;
  ServerInstance& operator=(const ServerInstance&) = delete;
  virtual ~ServerInstance();

  // False when the server could not be started (the test has already been failed).
  bool ok() const { return id_ > 0; }
  uint16_t port() const { return port_; }
  std::string host() const { return "127.0.0.1"; }

 protected:
  ServerInstance() = default;
  // Asks the daemon for an instance; query is "type=...&..." (values already encoded).
  void Create(const std::string& query);
  // Sends a command about this instance; the reply body, or "" (and a test failure) on error.
  bool Command(const std::string& method, const std::string& path, const std::string& extraQuery,
               std::string* body = nullptr);

  int id_ = 0;
  uint16_t port_ = 0;
};

// nginx serving root (a folder as this build sees it; it must stay until the server goes).
class NginxServer : public ServerInstance {
 public:
  struct Options {
    std::string limitRate;     // nginx limit_rate value, e.g. "64k"; empty: full speed
    bool tls = false;          // HTTPS with a fresh self-signed certificate for 127.0.0.1
    std::string extraConfig;   // added inside the server block
  };
  explicit NginxServer(const std::string& root);
  NginxServer(const std::string& root, const Options& options);
  // Stops the server and fails the test for each expected request that never arrived.
  ~NginxServer() override;

  // "http://127.0.0.1:PORT" (https with tls), without a final "/".
  std::string BaseUrl() const;
  void Stop();
  // Starts again on the same port (after Stop, or to apply a new rate).
  bool Start();
  // Restarts with another limit_rate ("" for none).
  bool SetLimitRate(const std::string& rate);

  std::vector<AccessEntry> Requests();
  // The URIs requested so far, in order, as sent (percent-encoded).
  std::vector<std::string> RequestedPaths();
  bool WasRequested(const std::string& uri);
  // Checked when the server goes (or by VerifyExpectations): a request for uri must have come.
  void ExpectRequest(const std::string& uri);
  void VerifyExpectations();
  // The self-signed certificate in PEM (tls only).
  std::string CertificatePem();

 private:
  bool tls_ = false;
  std::vector<std::string> expected_;
};

// update-dispatch answering from the INI map at mapFile (a path as this build sees it).
class DispatchServer : public ServerInstance {
 public:
  explicit DispatchServer(const std::string& mapFile);
  // "http://127.0.0.1:PORT/"
  std::string Url() const;
  // The service's own log: one line per request.
  std::string Log();
  void Stop();
  bool Start();
};

// A raw loopback server that misbehaves in one way; every kind records the requests it got.
class FaultServer : public ServerInstance {
 public:
  enum class Kind {
    Answer,     // a proper response: status, Content-Length and body
    ShortBody,  // Content-Length larger than the body sent, then a clean close
    Reset,      // part of the body (as ShortBody), then a connection reset
    Stall,      // reads the request and never answers
    StallBody,  // headers and part of the body, then nothing
    ResetOnce,  // the first request as Reset, every later one as Answer
    Drip,            // headers, then one body byte every 300 ms, for ever
    EndlessChunked,  // a chunked body, 4 KiB every 50 ms, that never ends
    HugeLength,      // Content-Length 10^15 (or contentLength), the body, then nothing
    AcceptSilent,    // accepts the connection, then neither reads nor answers
  };
  // contentLength < 0: the body's size for Answer, 2 * size + 1 for the others.
  explicit FaultServer(Kind kind, const std::string& body = {}, int status = 200, long long contentLength = -1);
  std::string Url() const;  // "http://127.0.0.1:PORT/"
  std::vector<CapturedRequest> Requests();
};

// A path of this build (a Windows path under Wine) as the native servers see it.
std::string NativeServerPath(const std::string& path);

}  // namespace testing_support
