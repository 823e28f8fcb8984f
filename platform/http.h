// HTTP seam: WinHTTP on Windows, libcurl on Linux. Nothing else in the program sees either.
// Bodies stream through a sink, so memory stays constant whatever the size of a file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Longest wait for a connection and, once connected, for the next bytes of an answer (ms):
// UPD_TRANSFER_TIMEOUT_MS from the environment when it holds a positive number, else 30000.
int DefaultTransferTimeoutMs();

struct HttpRequest {
  std::string url;         // http:// or https:// (certificates verified); path already encoded
  std::string method = "GET";
  std::string body;        // sent as the request body when not empty (with contentType)
  std::string contentType;
  bool useProxy = false;   // the system's proxy settings; false: always direct
  int timeoutMs = 30000;   // see DefaultTransferTimeoutMs
};

// Receives an answer as it arrives; returning false ends the transfer as a failure.
class HttpSink {
 public:
  virtual ~HttpSink() = default;
  // Once, before any body bytes: the status and the Content-Length (-1 when not given).
  virtual bool Begin(int status, int64_t length) = 0;
  virtual bool Write(const char* data, size_t size) = 0;
};

// HttpResult::error when the sink declined the answer (its status, its length or a write).
inline constexpr const char* kAnswerDeclined = "answer declined";

struct HttpResult {
  bool complete = false;  // an answer arrived and its whole body reached the sink
  int status = 0;         // 0 when no answer arrived
  int64_t length = -1;    // Content-Length, -1 when not given
  int64_t received = 0;   // body bytes handed to the sink
  std::string error;      // why it is not complete
};

// One client; keeps connections for reuse between transfers. Not for use by two threads at once.
class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  HttpResult Transfer(const HttpRequest& request, HttpSink& sink);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Percent-encodes text for use as one path segment (RFC 3986: all but unreserved bytes).
std::string EncodePathSegment(const std::string& text);

}  // namespace platform
