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

// The validator a range request can name in If-Range: a strong ETag, else Last-Modified
// (a weak ETag may not be used there); empty when the answer gave neither.
std::string ValidatorOf(const platform::HttpHead& head) {
  if (!head.etag.empty() && head.etag.compare(0, 2, "W/") != 0) return head.etag;
  return head.lastModified;
}

// The first byte and the total of "bytes FIRST-LAST/TOTAL" (total -1 for "*"); false when
// the text is not of that form.
bool ReadContentRange(const std::string& text, int64_t& first, int64_t& total) {
  if (!platform::StartsWithNoCase(text, "bytes ")) return false;
  size_t dash = text.find('-'), slash = text.find('/');
  if (dash == std::string::npos || slash == std::string::npos || dash > slash) return false;
  auto f = platform::ReadWholeNumber(std::string_view(text).substr(6, dash - 6), 0, INT64_MAX);
  std::string_view t = std::string_view(text).substr(slash + 1);
  if (!f) return false;
  first = *f;
  if (t == "*") return total = -1, true;
  auto n = platform::ReadWholeNumber(t, 0, INT64_MAX);
  if (!n) return false;
  total = *n;
  return true;
}

// Streams a 200 answer, or the 206 rest of a partial file, into the partial file NAME.part,
// with throttled partial reports of the whole file's progress. The answer's validator goes
// to NAME.part.etag before any body byte, so that what arrives can be resumed whenever the
// transfer is cut short, even by the end of the process.
class PartSink : public platform::HttpSink {
 public:
  PartSink(std::string part, int64_t offset, int64_t maxBytes, platform::WindowHandle window, unsigned message)
      : part_(std::move(part)), offset_(offset), maxBytes_(maxBytes), window_(window), message_(message) {}
  ~PartSink() override { Close(); }

  bool Begin(const platform::HttpHead& head) override {
    status_ = head.status;
    if (head.status == 206 && offset_ > 0) {
      int64_t first = -1;
      if (!ReadContentRange(head.contentRange, first, total_) || first != offset_) return badRange_ = true, false;
    } else if (head.status == 200) {
      offset_ = 0;
      total_ = head.length;
    } else {
      return false;
    }
    if (maxBytes_ >= 0 && total_ > maxBytes_)
      return Refuse("Content-Length " + std::to_string(total_) + " over the listed size of " +
                    std::to_string(maxBytes_) + " bytes");
    received_ = offset_;
    if (offset_ == 0) {
      // A fresh start: the old validator goes first, so that no crash pairs it with new bytes.
      std::string validator = ValidatorOf(head);
      platform::RemoveFile(ValidatorPath());
      f_ = platform::OpenFile(part_, "wb");
      if (f_ && !validator.empty() && !platform::WriteFileAtomic(ValidatorPath(), validator)) return false;
    } else {
      f_ = platform::OpenFile(part_, "ab");
    }
    if (!f_) return false;
    began_ = true;
    return true;
  }

  bool Write(const char* data, size_t size) override {
    if (maxBytes_ >= 0 && received_ + static_cast<int64_t>(size) > maxBytes_)
      return Refuse("body over the listed size of " + std::to_string(maxBytes_) + " bytes");
    if (std::fwrite(data, 1, size, f_.get()) != size) return false;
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

  // False when a write or the close failed.
  bool Close() {
    if (!f_) return !writeFailed_;
    bool ok = std::fflush(f_.get()) == 0 && !std::ferror(f_.get());
    ok = std::fclose(f_.release()) == 0 && ok;
    writeFailed_ = writeFailed_ || !ok;
    return ok;
  }

  std::string ValidatorPath() const { return part_ + settings::kValidatorSuffix; }
  bool began() const { return began_; }
  int status() const { return status_; }
  int64_t offset() const { return offset_; }
  int64_t size() const { return received_; }  // of the whole file so far
  const std::string& refusal() const { return refusal_; }
  bool badRange() const { return badRange_; }  // a 206 answer that does not continue the partial file

 private:
  bool Refuse(std::string why) {
    refusal_ = std::move(why);
    return false;
  }

  std::string part_;
  int64_t offset_;
  int64_t maxBytes_;
  platform::WindowHandle window_;
  unsigned message_;
  platform::FilePtr f_;
  bool began_ = false;
  bool writeFailed_ = false;
  bool badRange_ = false;
  int status_ = 0;
  int64_t total_ = -1;
  int64_t received_ = 0;
  std::string refusal_;
  bool reported_ = false;  // the first partial report goes at once, later ones 250 ms apart
  std::chrono::steady_clock::time_point lastReport_;
};

class TextSink : public platform::HttpSink {
 public:
  bool Begin(const platform::HttpHead& head) override {
    return head.status == 200 && head.length <= int64_t(kMaxDispatchAnswer);
  }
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
  req.bounds = platform::DefaultTransferBounds();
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
  platform::TransferBounds bounds = platform::DefaultTransferBounds();
  int64_t resumedFrom = 0;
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

void CQIRAUpdateIntf::SetTransferBounds(const platform::TransferBounds& bounds) { impl_->bounds = bounds; }

int64_t CQIRAUpdateIntf::ResumedFrom() const { return impl_->resumedFrom; }

platform::ErrorOr<int64_t> CQIRAUpdateIntf::GetRemoteFile(unsigned updateType, const std::string& remoteName,
                                                          const std::string& localPath, platform::WindowHandle window,
                                                          unsigned message, int64_t maxBytes) {
  using platform::ErrorCode;
  using platform::MakeError;
  impl_->resumedFrom = 0;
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
  req.bounds = impl_->bounds;

  // The body goes to NAME.part beside the target, which only a whole body replaces. What an
  // earlier transfer left there, with the validator the server gave it, is asked for only
  // from where it ends; the server sends the whole file again when it has changed since.
  const std::string part = localPath + settings::kPartialSuffix;
  const std::string validatorPath = part + settings::kValidatorSuffix;
  auto dropPartial = [&] {
    platform::RemoveFile(part);
    platform::RemoveFile(validatorPath);
  };
  for (int round = 1;; ++round) {
    int64_t offset = platform::FileSize(part);
    std::string validator;
    if (offset <= 0 || (maxBytes >= 0 && offset >= maxBytes) || !platform::ReadWholeFile(validatorPath, validator) ||
        validator.empty() || validator.find_first_of("\r\n") != std::string::npos)
      offset = 0;
    req.headers.clear();
    if (offset > 0) req.headers = {"Range: bytes=" + std::to_string(offset) + "-", "If-Range: " + validator};

    PartSink sink(part, offset, maxBytes, window, message);
    platform::HttpResult r = impl_->client.Transfer(req, sink);
    bool written = sink.Close();
    if (r.complete && written) {
      if (!platform::RenameReplace(part, localPath)) {
        std::string why = platform::LastErrorText();
        dropPartial();
        return MakeError(ErrorCode::FileSystem, "cannot rename into " + localPath + ": " + why);
      }
      platform::RemoveFile(validatorPath);
      impl_->resumedFrom = sink.offset();
      platform::SendReport(window, message, static_cast<uintptr_t>(sink.size()), static_cast<intptr_t>(sink.size()));
      return sink.size();
    }
    // A partial file whose end the server no longer has: once more from the start.
    if ((r.status == 416 || sink.badRange()) && offset > 0 && round == 1) {
      dropPartial();
      continue;
    }
    // What arrived stays for the next attempt only when it is a true beginning of the file
    // that a validator names. An answer that never began leaves an earlier partial file as it
    // was (a busy server may serve it later), unless the file is gone or its body was refused.
    bool resumable = sink.began() && written && platform::PathExists(validatorPath) && sink.size() > 0;
    bool gone = r.status == 404 || r.status == 410 || !sink.refusal().empty();
    if ((sink.began() && !resumable) || gone) dropPartial();
    if (!sink.refusal().empty()) return MakeError(ErrorCode::Refused, sink.refusal());
    if (r.status != 0 && r.status != 200 && r.status != 206)
      return MakeError(ErrorCode::HttpStatus, "HTTP " + std::to_string(r.status));
    if (!written || r.error == platform::kAnswerDeclined) return MakeError(ErrorCode::FileSystem, "cannot write " + part);
    return MakeError(ErrorCode::Network, r.error.empty() ? "transfer failed" : r.error);
  }
}

std::unique_ptr<CQIRAUpdateIntf> CQIRAUpdateIntf::NewLane() const {
  auto lane = std::make_unique<CQIRAUpdateIntf>();
  lane->impl_->hasServer = impl_->hasServer;
  lane->impl_->server = impl_->server;
  lane->impl_->useProxy = impl_->useProxy;
  lane->impl_->timeoutMs = impl_->timeoutMs;
  lane->impl_->bounds = impl_->bounds;
  return lane;
}
