// HTTP seam: WinHTTP on Windows, libcurl on Linux. Nothing else in the program sees either.
// Bodies stream through a sink, so memory stays constant whatever the size of a file.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Longest wait for a connection and, once connected, for the next bytes of an answer (ms):
// UPD_TRANSFER_TIMEOUT_MS from the environment when it holds a positive number, else 30000.
int DefaultTransferTimeoutMs();

// Bounds of one transfer besides the wait for the next bytes (timeoutMs): a server that
// trickles a few bytes now and then, or sends a body that never ends, would otherwise hold a
// run for ever. 0 turns a bound off.
struct TransferBounds {
  int64_t deadlineMs = 0;   // the whole transfer, from the connection to the last body byte
  int64_t minBytes = 0;     // fewer body bytes than this arriving in any rate window ends it
  int64_t windowMs = 0;
};

// The bounds every transfer of the updater keeps unless its settings say otherwise: the whole
// transfer within 600 s, and at least 1024 bytes in every 30 s.
TransferBounds DefaultTransferBounds();

struct HttpRequest {
  std::string url;         // http:// or https:// (certificates verified); path already encoded
  std::string method = "GET";
  std::string body;        // sent as the request body when not empty (with contentType)
  std::string contentType;
  std::vector<std::string> headers;  // further request header lines, "Name: value"
  bool useProxy = false;   // the system's proxy settings; false: always direct
  int timeoutMs = 30000;   // see DefaultTransferTimeoutMs
  TransferBounds bounds;
};

// What an answer says before its body.
struct HttpHead {
  int status = 0;
  int64_t length = -1;        // Content-Length, -1 when not given
  std::string etag;           // the validators a later range request can name in If-Range
  std::string lastModified;
  std::string contentRange;   // of a 206 answer: "bytes FIRST-LAST/TOTAL"
};

// Receives an answer as it arrives; returning false ends the transfer as a failure.
class HttpSink {
 public:
  virtual ~HttpSink() = default;
  // Once, before any body bytes.
  virtual bool Begin(const HttpHead& head) = 0;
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

// The reasons a bound gives, for the run log: "less than 1024 bytes in 30 s",
// "whole transfer over 600 s", "no data for 30 s".
std::string DurationText(int64_t ms);
std::string SlowReason(const TransferBounds& bounds);
std::string DeadlineReason(const TransferBounds& bounds);
std::string SilenceReason(int64_t timeoutMs);

// Holds one transfer to its bounds; each backend feeds it the body bytes as they arrive.
class BoundsWatch {
 public:
  explicit BoundsWatch(const TransferBounds& bounds);
  // The body has begun: the first rate window starts (the wait for the answer's head is
  // bounded by the time-out and the deadline).
  void BodyBegins();
  // Empty while the transfer keeps within its bounds, else the reason of the bound it broke.
  std::string Check(int64_t bodyBytes);
  // Milliseconds left before the deadline (INT64_MAX without one, 0 once passed).
  int64_t RemainingMs() const;

 private:
  using Clock = std::chrono::steady_clock;
  TransferBounds bounds_;
  Clock::time_point start_ = Clock::now();
  bool body_ = false;
  Clock::time_point windowStart_;
  int64_t windowBytes_ = 0;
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
