#include <curl/curl.h>

#include <chrono>
#include <mutex>
#include <string_view>

#include "platform/http.h"
#include "platform/strings.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Call {
  HttpSink* sink;
  CURL* curl;
  HttpResult* result;
  bool begun = false;
  bool refused = false;  // the sink declined: not a network error
  int timeoutMs;
  BoundsWatch watch;
  HttpHead head;  // the validators and range of the latest answer head
  curl_off_t lastBytes = -1;
  Clock::time_point lastProgress = Clock::now();
  bool stalled = false;
  std::string broken;  // the reason of a bound the transfer broke

  bool Begin() {
    if (begun) return !refused;
    begun = true;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    result->status = static_cast<int>(status);
    result->length = length;
    head.status = result->status;
    head.length = length;
    watch.BodyBegins();
    refused = !sink->Begin(head);
    return !refused;
  }
};

std::string_view TrimBlanks(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '\n')) v.remove_suffix(1);
  return v;
}

// Keeps the header values the sink is given; a new status line (after a 100 Continue) starts over.
size_t OnHeader(char* data, size_t size, size_t n, void* p) {
  auto* call = static_cast<Call*>(p);
  std::string_view line(data, size * n);
  if (platform::StartsWithNoCase(line, "HTTP/")) {
    call->head = HttpHead{};
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view name = line.substr(0, colon), value = TrimBlanks(line.substr(colon + 1));
    if (EqualsNoCase(name, "ETag")) call->head.etag = value;
    else if (EqualsNoCase(name, "Last-Modified")) call->head.lastModified = value;
    else if (EqualsNoCase(name, "Content-Range")) call->head.contentRange = value;
  }
  return size * n;
}

size_t OnData(char* data, size_t size, size_t n, void* p) {
  auto* call = static_cast<Call*>(p);
  size_t bytes = size * n;
  if (!call->Begin()) return 0;
  if (!call->sink->Write(data, bytes)) {
    call->refused = true;
    return 0;
  }
  call->result->received += static_cast<int64_t>(bytes);
  return bytes;
}

// Ends a transfer whose answer stopped arriving: libcurl's own low-speed limit counts whole
// seconds only, this counts the milliseconds since the last bytes in either direction. The
// rate and deadline bounds are checked here too, so that their reasons reach the log.
int OnProgress(void* p, curl_off_t, curl_off_t now, curl_off_t, curl_off_t sent) {
  auto* call = static_cast<Call*>(p);
  if (std::string why = call->watch.Check(call->result->received); !why.empty()) {
    call->broken = std::move(why);
    return 1;
  }
  curl_off_t bytes = now + sent;
  auto t = Clock::now();
  if (bytes != call->lastBytes) {
    call->lastBytes = bytes;
    call->lastProgress = t;
    return 0;
  }
  if (t - call->lastProgress > std::chrono::milliseconds(call->timeoutMs)) {
    call->stalled = true;
    return 1;
  }
  return 0;
}

}  // namespace

struct HttpClient::Impl {
  CURL* curl = nullptr;
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
  GlobalInit();
  impl_->curl = curl_easy_init();
}

HttpClient::~HttpClient() {
  if (impl_->curl) curl_easy_cleanup(impl_->curl);
}

HttpResult HttpClient::Transfer(const HttpRequest& request, HttpSink& sink) {
  HttpResult result;
  CURL* c = impl_->curl;
  if (!c) return result.error = "libcurl could not start", result;
  curl_easy_reset(c);
  Call call{&sink, c, &result, false, false, 0, BoundsWatch(request.bounds)};
  call.timeoutMs = request.timeoutMs > 0 ? request.timeoutMs : DefaultTransferTimeoutMs();

  curl_slist* headers = nullptr;
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(call.timeoutMs));
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Update/1.0");
  // "" turns off the proxy environment variables; unset, libcurl follows http_proxy,
  // https_proxy, all_proxy and no_proxy like other programs on the system.
  if (!request.useProxy) curl_easy_setopt(c, CURLOPT_PROXY, "");
  for (const auto& line : request.headers) headers = curl_slist_append(headers, line.c_str());
  // A backstop: the progress function ends a transfer past its deadline with the reason first.
  if (request.bounds.deadlineMs > 0)
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.bounds.deadlineMs + 1000));
  if (request.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    if (!request.contentType.empty())
      headers = curl_slist_append(headers, ("Content-Type: " + request.contentType).c_str());
    headers = curl_slist_append(headers, "Expect:");
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &call);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &call);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &call);

  CURLcode rc = curl_easy_perform(c);
  if (headers) curl_slist_free_all(headers);
  if (rc == CURLE_OK) {
    call.Begin();  // an empty body calls no write function
    if (call.refused) {
      result.error = kAnswerDeclined;
    } else if (result.length >= 0 && result.received != result.length) {
      result.error = "body shorter than its Content-Length";
    } else {
      result.complete = true;
    }
  } else if (!call.broken.empty()) {
    result.error = call.broken;
  } else if (call.stalled) {
    result.error = SilenceReason(call.timeoutMs);
  } else if (rc == CURLE_OPERATION_TIMEDOUT && call.watch.RemainingMs() == 0) {
    result.error = DeadlineReason(request.bounds);
  } else if (call.refused) {
    result.error = kAnswerDeclined;
  } else {
    result.error = curl_easy_strerror(rc);
  }
  if (!result.complete && result.status == 0) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    result.status = static_cast<int>(status);
  }
  return result;
}

}  // namespace platform
