#include "service/update_intf.h"

#include <cctype>
#include <chrono>
#include <cstdio>

#include "platform/fs.h"
#include "platform/http.h"
#include "platform/strings.h"
#include "settings/config_file.h"
#include "settings/layout.h"

namespace {

constexpr size_t kMaxDispatchAnswer = 4096;

// A host text goes into a URL as it is; anything that would change the URL's meaning is refused.
bool UsableHost(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (unsigned char c : host)
    if (c <= ' ' || c >= 0x7F || c == '/' || c == '\\' || c == '@' || c == '?' || c == '#' || c == '%' ||
        c == '[' || c == ']' || c == ':')
      return false;
  return true;
}

// TYPE/NAME of a file: "\" separates folders and each segment is percent-encoded. A ".."
// segment would name a file outside the update type's tree: refused (empty result).
std::string RemotePath(unsigned updateType, const std::string& name) {
  std::string path = "/" + std::to_string(updateType);
  size_t start = 0;
  for (;;) {
    size_t sep = name.find('\\', start);
    std::string segment = name.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
    if (segment == "..") return {};
    path += "/" + platform::EncodePathSegment(segment);
    if (sep == std::string::npos) break;
    start = sep + 1;
  }
  return path;
}

// Streams a 200 answer into an open file, with throttled partial reports.
class FileSink : public platform::HttpSink {
 public:
  FileSink(std::FILE* f, platform::WindowHandle window, unsigned message)
      : f_(f), window_(window), message_(message) {}

  bool Begin(int status, int64_t length) override {
    total_ = length;
    return status == 200;
  }

  bool Write(const char* data, size_t size) override {
    if (std::fwrite(data, 1, size, f_) != size) return false;
    received_ += static_cast<int64_t>(size);
    if (total_ > 0 && received_ < total_) {
      auto now = std::chrono::steady_clock::now();
      if (!reported_ || now - lastReport_ >= std::chrono::milliseconds(250)) {
        reported_ = true;
        lastReport_ = now;
        platform::SendReport(window_, message_, static_cast<uintptr_t>(received_), static_cast<intptr_t>(total_));
      }
    }
    return true;
  }

 private:
  std::FILE* f_;
  platform::WindowHandle window_;
  unsigned message_;
  int64_t total_ = -1;
  int64_t received_ = 0;
  bool reported_ = false;  // the first partial report goes at once, later ones 250 ms apart
  std::chrono::steady_clock::time_point lastReport_;
};

class TextSink : public platform::HttpSink {
 public:
  bool Begin(int status, int64_t length) override { return status == 200 && length <= int64_t(kMaxDispatchAnswer); }
  bool Write(const char* data, size_t size) override {
    if (text.size() + size > kMaxDispatchAnswer) return false;
    text.append(data, size);
    return true;
  }
  std::string text;
};

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// "<Host>HOST</Host><Port>PORT</Port>", PORT decimal 0..65535; surrounding white space allowed.
bool ParseDispatchAnswer(const std::string& raw, S_UpdateInfo& info) {
  std::string s = Trim(raw);
  const std::string h1 = "<Host>", h2 = "</Host><Port>", p2 = "</Port>";
  if (s.compare(0, h1.size(), h1) != 0 || s.size() < h1.size() + h2.size() + p2.size() ||
      s.compare(s.size() - p2.size(), p2.size(), p2) != 0)
    return false;
  size_t mid = s.find(h2, h1.size());
  if (mid == std::string::npos) return false;
  std::string host = s.substr(h1.size(), mid - h1.size());
  std::string port = s.substr(mid + h2.size(), s.size() - p2.size() - mid - h2.size());
  if (!UsableHost(host) || port.size() > 5) return false;
  auto n = platform::ReadWholeNumber(port, 0, 65535);
  if (!n) return false;
  info.Host = host;
  info.Port = static_cast<uint16_t>(*n);
  return true;
}

}  // namespace

// ---- account -----------------------------------------------------------------------------------

CQIRAClientIntf_AccountMgr::CQIRAClientIntf_AccountMgr(std::string appFolder) : folder_(std::move(appFolder)) {}

bool CQIRAClientIntf_AccountMgr::GetAccount(std::string& account) {
  CCryptConfigFile file(folder_ + settings::kUserConfigFile, settings::SettingsKeyText());
  file.ReadString("Account", "Account", "", account);
  return !account.empty();
}

bool CQIRAClientIntf_AccountMgr::GetAreaInfo(const std::string&, S_AreaInfo_Province& area) {
  CCryptConfigFile file(folder_ + settings::kUserConfigFile, settings::SettingsKeyText());
  file.ReadString("Account", "ProvinceCode", "", area.ProvinceCode);
  return !area.ProvinceCode.empty();
}

// ---- dispatch ----------------------------------------------------------------------------------

void CQIRADispatchIntf::Initialize(const std::string& dispatchUrl) { url_ = dispatchUrl; }

platform::Status CQIRADispatchIntf::GetUpdateInfo(const std::string& request, S_UpdateInfo& info) {
  using platform::ErrorCode;
  using platform::MakeError;
  info = S_UpdateInfo{};
  if (url_.empty()) return MakeError(ErrorCode::NoServer, "no dispatch address set");
  if (!platform::StartsWithNoCase(url_, "http://") && !platform::StartsWithNoCase(url_, "https://"))
    return MakeError(ErrorCode::Refused, "dispatch address is not an http or https URL");
  platform::HttpRequest req;
  req.url = url_;
  req.method = "POST";
  req.body = request;
  req.contentType = "text/plain; charset=utf-8";
  req.timeoutMs = platform::DefaultTransferTimeoutMs();
  TextSink sink;
  platform::HttpClient client;
  platform::HttpResult r = client.Transfer(req, sink);
  if (!r.complete) {
    if (r.status != 0 && r.status != 200) return MakeError(ErrorCode::HttpStatus, "dispatch: HTTP " + std::to_string(r.status));
    return MakeError(ErrorCode::Network, "dispatch: " + (r.error.empty() ? std::string("no answer") : r.error));
  }
  if (!ParseDispatchAnswer(sink.text, info)) {
    info = S_UpdateInfo{};
    return MakeError(ErrorCode::Refused, "dispatch: unusable answer");
  }
  return {};
}

// ---- transfers ---------------------------------------------------------------------------------

struct CQIRAUpdateIntf::Impl {
  bool hasServer = false;
  S_UpdateSerivceAddr server;
  bool useProxy = false;
  int timeoutMs = platform::DefaultTransferTimeoutMs();
  platform::HttpClient client;
};

CQIRAUpdateIntf::CQIRAUpdateIntf() : impl_(std::make_unique<Impl>()) {}

CQIRAUpdateIntf::CQIRAUpdateIntf(const std::vector<S_UpdateSerivceAddr>& servers, bool useProxy)
    : impl_(std::make_unique<Impl>()) {
  impl_->useProxy = useProxy;
  if (!servers.empty()) {
    impl_->hasServer = true;
    impl_->server = servers.front();
  }
}

CQIRAUpdateIntf::~CQIRAUpdateIntf() = default;

int CQIRAUpdateIntf::InitServiceAddr(const S_UpdateSerivceAddr& server, bool useProxy) {
  impl_->hasServer = true;
  impl_->server = server;
  impl_->useProxy = useProxy;
  return 0;
}

void CQIRAUpdateIntf::SetTransferTimeout(int ms) { impl_->timeoutMs = ms > 0 ? ms : platform::DefaultTransferTimeoutMs(); }

platform::ErrorOr<int64_t> CQIRAUpdateIntf::GetRemoteFile(unsigned updateType, const std::string& remoteName,
                                                          const std::string& localPath, platform::WindowHandle window,
                                                          unsigned message) {
  using platform::ErrorCode;
  using platform::MakeError;
  if (!impl_->hasServer) return MakeError(ErrorCode::NoServer, "no update server");
  if (!UsableHost(impl_->server.Host)) return MakeError(ErrorCode::Refused, "unusable server address");
  if (remoteName.empty() || localPath.empty()) return MakeError(ErrorCode::Refused, "empty file name");
  std::string path = RemotePath(updateType, remoteName);
  if (path.empty()) return MakeError(ErrorCode::Refused, "name leaves the release folder");
  platform::HttpRequest req;
  req.url = std::string(impl_->server.Port == 443 ? "https://" : "http://") + impl_->server.Host + ":" +
            std::to_string(impl_->server.Port) + path;
  req.useProxy = impl_->useProxy;
  req.timeoutMs = impl_->timeoutMs;

  // The body goes to a temporary file beside the target, which only a whole body replaces.
  std::string temp = platform::TempPathBeside(localPath);
  platform::FilePtr f = platform::OpenFile(temp, "wb");
  if (!f) return MakeError(ErrorCode::FileSystem, "cannot create " + temp + ": " + platform::LastErrorText());
  FileSink sink(f.get(), window, message);
  platform::HttpResult r = impl_->client.Transfer(req, sink);
  bool written = std::fflush(f.get()) == 0 && !std::ferror(f.get());
  bool closed = std::fclose(f.release()) == 0;
  if (!r.complete) {
    platform::RemoveFile(temp);
    if (r.status != 0 && r.status != 200) return MakeError(ErrorCode::HttpStatus, "HTTP " + std::to_string(r.status));
    if (r.error == platform::kAnswerDeclined)
      return MakeError(ErrorCode::FileSystem, "cannot write " + temp);
    return MakeError(ErrorCode::Network, r.error.empty() ? "transfer failed" : r.error);
  }
  if (!written || !closed) {
    platform::RemoveFile(temp);
    return MakeError(ErrorCode::FileSystem, "cannot write " + temp);
  }
  if (!platform::RenameReplace(temp, localPath)) {
    std::string why = platform::LastErrorText();
    platform::RemoveFile(temp);
    return MakeError(ErrorCode::FileSystem, "cannot rename into " + localPath + ": " + why);
  }
  platform::SendReport(window, message, static_cast<uintptr_t>(r.received), static_cast<intptr_t>(r.received));
  return r.received;
}

std::unique_ptr<CQIRAUpdateIntf> CQIRAUpdateIntf::NewLane() const {
  auto lane = std::make_unique<CQIRAUpdateIntf>();
  lane->impl_->hasServer = impl_->hasServer;
  lane->impl_->server = impl_->server;
  lane->impl_->useProxy = impl_->useProxy;
  lane->impl_->timeoutMs = impl_->timeoutMs;
  return lane;
}
