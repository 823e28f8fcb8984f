#include <vector>

#include "platform/handle.h"
#include "platform/http.h"
#include "platform/wide.h"
#include "platform/windows_header.h"

namespace platform {
namespace {

constexpr DWORD kBufferSize = 256 * 1024;

// The system's proxy for url, from the user's Internet settings (automatic detection, a
// configuration script or a fixed proxy); false leaves the session's own setting
// (WINHTTP_ACCESS_TYPE_DEFAULT_PROXY: the machine's WinHTTP proxy, if any).
bool SystemProxyFor(HINTERNET session, const std::wstring& url, std::wstring& proxy, std::wstring& bypass) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&ie)) return false;
  bool found = false;
  if (ie.fAutoDetect || ie.lpszAutoConfigUrl) {
    WINHTTP_AUTOPROXY_OPTIONS auto_{};
    if (ie.lpszAutoConfigUrl) {
      auto_.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
      auto_.lpszAutoConfigUrl = ie.lpszAutoConfigUrl;
    } else {
      auto_.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
      auto_.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    auto_.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    if (WinHttpGetProxyForUrl(session, url.c_str(), &auto_, &info)) {
      if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy) {
        proxy = info.lpszProxy;
        bypass = info.lpszProxyBypass ? info.lpszProxyBypass : L"";
        found = true;
      }
      if (info.lpszProxy) GlobalFree(info.lpszProxy);
      if (info.lpszProxyBypass) GlobalFree(info.lpszProxyBypass);
    }
  }
  if (!found && ie.lpszProxy) {
    proxy = ie.lpszProxy;
    bypass = ie.lpszProxyBypass ? ie.lpszProxyBypass : L"";
    found = true;
  }
  if (ie.lpszAutoConfigUrl) GlobalFree(ie.lpszAutoConfigUrl);
  if (ie.lpszProxy) GlobalFree(ie.lpszProxy);
  if (ie.lpszProxyBypass) GlobalFree(ie.lpszProxyBypass);
  return found;
}

std::string ErrorText(const char* step) { return std::string(step) + " failed: " + SystemErrorText(GetLastError()); }

// A failed wait: a wait that ran out is the deadline's when that has passed, else silence
// (Wine gives the socket's own WSAETIMEDOUT where Windows gives ERROR_WINHTTP_TIMEOUT).
std::string WaitFailure(const char* step, const TransferBounds& bounds, const BoundsWatch& watch, int timeoutMs) {
  DWORD code = GetLastError();
  if (code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT)
    return watch.RemainingMs() == 0 ? DeadlineReason(bounds) : SilenceReason(timeoutMs);
  return ErrorText(step);
}

std::string HeaderText(HINTERNET req, DWORD which) {
  wchar_t text[512] = {};
  DWORD size = sizeof text;
  if (!WinHttpQueryHeaders(req, which, WINHTTP_HEADER_NAME_BY_INDEX, text, &size, WINHTTP_NO_HEADER_INDEX)) return {};
  return Narrow(text);
}

// The wait for each step: the time-out, cut to what is left before the deadline. WinHTTP
// must always have one: without it Wine waits for ever on a server that never answers.
DWORD StepWait(int timeoutMs, const BoundsWatch& watch) {
  int64_t left = watch.RemainingMs();
  return static_cast<DWORD>(left < timeoutMs ? (left < 1 ? 1 : left) : timeoutMs);
}

}  // namespace

struct HttpClient::Impl {
  InternetHandle direct;   // never a proxy
  InternetHandle system;   // the machine's WinHTTP proxy, refined per request from the user's settings
  std::vector<char> buffer;

  HINTERNET Session(bool useProxy) {
    InternetHandle& s = useProxy ? system : direct;
    if (!s)
      s.reset(WinHttpOpen(L"Update/1.0", useProxy ? WINHTTP_ACCESS_TYPE_DEFAULT_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY,
                          WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    return s.get();
  }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;

HttpResult HttpClient::Transfer(const HttpRequest& request, HttpSink& sink) {
  HttpResult result;
  int timeout = request.timeoutMs > 0 ? request.timeoutMs : DefaultTransferTimeoutMs();
  BoundsWatch watch(request.bounds);
  std::wstring url = Widen(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS))
    return result.error = "not an http or https URL: " + request.url, result;
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  HINTERNET session = impl_->Session(request.useProxy);
  if (!session) return result.error = ErrorText("WinHttpOpen"), result;
  InternetHandle conn(WinHttpConnect(session, host.c_str(), parts.nPort, 0));
  if (!conn) return result.error = ErrorText("WinHttpConnect"), result;
  DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
  if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= WINHTTP_FLAG_SECURE;
  std::wstring verb = Widen(request.method);
  InternetHandle req(WinHttpOpenRequest(conn.get(), verb.c_str(), path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  if (!req) return result.error = ErrorText("WinHttpOpenRequest"), result;
  // Every wait is bounded: name lookup, connection, sending, and each wait for answer bytes.
  int firstWait = static_cast<int>(StepWait(timeout, watch));
  WinHttpSetTimeouts(req.get(), firstWait, firstWait, firstWait, firstWait);
  DWORD answerWait = static_cast<DWORD>(firstWait);
  WinHttpSetOption(req.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &answerWait, sizeof answerWait);
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(req.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
  if (request.useProxy) {
    std::wstring proxy, bypass;
    if (SystemProxyFor(session, url, proxy, bypass)) {
      WINHTTP_PROXY_INFO info{};
      info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
      info.lpszProxy = proxy.data();
      info.lpszProxyBypass = bypass.empty() ? nullptr : bypass.data();
      WinHttpSetOption(req.get(), WINHTTP_OPTION_PROXY, &info, sizeof info);
    }
  }
  std::wstring headers;
  if (!request.contentType.empty()) headers = L"Content-Type: " + Widen(request.contentType) + L"\r\n";
  for (const auto& line : request.headers) headers += Widen(line) + L"\r\n";
  if (!WinHttpSendRequest(req.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                          static_cast<DWORD>(headers.size()),
                          request.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(request.body.data()),
                          static_cast<DWORD>(request.body.size()), static_cast<DWORD>(request.body.size()), 0))
    return result.error = WaitFailure("WinHttpSendRequest", request.bounds, watch, timeout), result;
  if (!WinHttpReceiveResponse(req.get(), nullptr))
    return result.error = WaitFailure("WinHttpReceiveResponse", request.bounds, watch, timeout), result;

  DWORD status = 0, size = sizeof status;
  WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                      &status, &size, WINHTTP_NO_HEADER_INDEX);
  result.status = static_cast<int>(status);
  wchar_t lengthText[32] = {};
  size = sizeof lengthText;
  if (WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, lengthText, &size,
                          WINHTTP_NO_HEADER_INDEX)) {
    wchar_t* end = nullptr;
    long long n = wcstoll(lengthText, &end, 10);
    if (end != lengthText && *end == L'\0' && n >= 0) result.length = n;
  }
  HttpHead head;
  head.status = result.status;
  head.length = result.length;
  head.etag = HeaderText(req.get(), WINHTTP_QUERY_ETAG);
  head.lastModified = HeaderText(req.get(), WINHTTP_QUERY_LAST_MODIFIED);
  head.contentRange = HeaderText(req.get(), WINHTTP_QUERY_CONTENT_RANGE);
  watch.BodyBegins();
  if (!sink.Begin(head)) return result.error = kAnswerDeclined, result;

  impl_->buffer.resize(kBufferSize);
  for (;;) {
    // WinHTTP has no rate bound of its own: checked between reads, each read's wait cut to
    // what is left of the deadline.
    if (std::string why = watch.Check(result.received); !why.empty()) return result.error = why, result;
    DWORD wait = StepWait(timeout, watch);
    WinHttpSetOption(req.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &wait, sizeof wait);
    // Only what has arrived: a read for more waits until the buffer is full, which a server
    // that sends a byte now and then makes last for ever.
    DWORD ready = 0;
    if (!WinHttpQueryDataAvailable(req.get(), &ready))
      return result.error = WaitFailure("WinHttpQueryDataAvailable", request.bounds, watch, timeout), result;
    if (ready == 0) break;
    DWORD got = 0;
    if (!WinHttpReadData(req.get(), impl_->buffer.data(), ready < kBufferSize ? ready : kBufferSize, &got))
      return result.error = WaitFailure("WinHttpReadData", request.bounds, watch, timeout), result;
    if (got == 0) break;
    if (!sink.Write(impl_->buffer.data(), got)) return result.error = kAnswerDeclined, result;
    result.received += got;
  }
  // WinHTTP ends quietly when the server closes early; only the count tells.
  if (result.length >= 0 && result.received != result.length)
    return result.error = "body shorter than its Content-Length", result;
  result.complete = true;
  return result;
}

}  // namespace platform
