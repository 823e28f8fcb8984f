/*
 * Client side of the test servers. Each server class builds a "type=...&..." query, and Create
 * sends it to the control daemon, which answers with key=value lines; the instance keeps the id
 * and port from them. Every later call goes through Command, which tags the request with that id,
 * and the destructor removes the instance. DaemonAddress finds or starts the one daemon shared by
 * the whole process and caches its address. NginxServer also collects expected URIs and checks
 * them against the access log, polling because nginx logs a request only after it has answered.
 */
#include "tests/support/servers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <cstdlib>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "platform/fs.h"
#include "platform/http.h"
#include "tests/support/servers_os.h"
#include "tests/support/temp_dir.h"

namespace testing_support {
namespace {

// Query values for the test daemon, escaped as path segments are.
std::string Enc(const std::string& s) { return platform::EncodePathSegment(s); }

// Unset and set-but-empty variables both give "", so callers treat both as absent.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The native build that holds updtestd and update-dispatch: UPD_NATIVE_BUILD, else this build
// (native) or its sibling folder "native" (the Windows build).
std::string NativeBuild() {
  if (std::string e = Env("UPD_NATIVE_BUILD"); !e.empty()) return e;
#ifdef _WIN32
  // Replaces the last folder of UPD_BINARY_DIR with "native": "/b/win" gives "/b/native". With no
  // '/', substr(0, npos) keeps the whole path and "/native" is appended to it.
  std::string b = UPD_BINARY_DIR;
  size_t slash = b.find_last_of('/');
  return b.substr(0, slash) + "/native";
#else
  return UPD_BINARY_DIR;
#endif
}

// Address of the control daemon: UPD_TESTD when set, else one started for this test program.
std::string DaemonAddress(std::string& error) {
  // Shared by every caller in the process and guarded by mu. The first success caches the address.
  // A failed start caches its error, so later calls fail at once instead of starting another
  // daemon.
  static std::mutex mu;
  static std::string address;
  static std::string startError;
  std::lock_guard<std::mutex> lock(mu);
  if (!address.empty()) return address;
  // The comma expression sets the caller's error, then returns "".
  if (!startError.empty()) return error = startError, "";
  address = Env("UPD_TESTD");
  if (!address.empty()) return address;

  std::random_device rd;
  std::string state = "/tmp/updtestd-state-" + std::to_string(rd()) + std::to_string(rd());
  std::string build = NativeBuild();
  std::string program = build + "/tests/support/testd/updtestd";
  std::string args = "--state " + state + " --dispatch " + build + "/bin/update-dispatch";
  if (!os::StartDaemon(program, args, startError)) return error = startError, "";
  std::string text;
  // Polls up to 1000 times, 10 ms apart (about 10 s). HostPath gives the Z: form of the /tmp path
  // under Wine.
  for (int i = 0; i < 1000 && !platform::ReadWholeFile(HostPath(state), text); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // The file never appeared, or held only line breaks; the error is cached so later tests fail
  // quickly too.
  if (text.empty()) {
    startError = "the test daemon " + program + " did not start (build the native build first)";
    return error = startError, "";
  }
  address = text;
  // Called once, after the daemon is up; only the Windows build does anything here (a ping
  // thread).
  os::KeepAlive(address);
  return address;
}

// Splits each line at its first '=', skips lines without one, and lets a later duplicate key win:
// "id=3\nport=41000\n" gives id "3" and port "41000".
std::map<std::string, std::string> ParseKeys(const std::string& body) {
  std::map<std::string, std::string> out;
  std::istringstream in(body);
  std::string line;
  while (std::getline(in, line))
    if (size_t eq = line.find('='); eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  return out;
}

}  // namespace

std::string NativeServerPath(const std::string& path) { return os::ToLinuxPath(path); }

// id_ stays 0 when Create failed, so nothing is sent for an instance that never existed.
ServerInstance::~ServerInstance() {
  if (id_ > 0) Command("POST", "/remove", "");
}

// Failures are reported with ADD_FAILURE, which does not stop the test, and leave id_ 0, so ok()
// is false.
void ServerInstance::Create(const std::string& query) {
  std::string error;
  std::string address = DaemonAddress(error);
  if (address.empty()) {
    ADD_FAILURE() << error;
    return;
  }
  os::Reply r = os::Http("POST", address, "/start?" + query);
  if (r.status != 200) {
    ADD_FAILURE() << "test server did not start (" << query << "): " << r.status << " " << r.error << r.body;
    return;
  }
  auto keys = ParseKeys(r.body);
  // A missing key reads as "" through operator[], and atoi makes it 0, which also leaves ok()
  // false.
  id_ = std::atoi(keys["id"].c_str());
  port_ = static_cast<uint16_t>(std::atoi(keys["port"].c_str()));
}

// The query starts with "?id=N", so extraQuery must begin with "&". With no daemon or no instance
// it returns false without reporting; a non-200 reply fails the test. body is written only on
// success.
bool ServerInstance::Command(const std::string& method, const std::string& path, const std::string& extraQuery,
                             std::string* body) {
  std::string error;
  std::string address = DaemonAddress(error);
  if (address.empty() || id_ <= 0) return false;
  os::Reply r = os::Http(method, address, path + "?id=" + std::to_string(id_) + extraQuery);
  if (r.status != 200) {
    ADD_FAILURE() << "test daemon " << path << ": " << r.status << " " << r.error << r.body;
    return false;
  }
  if (body) *body = r.body;
  return true;
}

NginxServer::NginxServer(const std::string& root) : NginxServer(root, Options{}) {}

NginxServer::NginxServer(const std::string& root, const Options& o) : tls_(o.tls) {
  // nginx runs natively, so the folder is passed as its Linux path.
  std::string q = "type=nginx&root=" + Enc(os::ToLinuxPath(root));
  if (!o.limitRate.empty()) q += "&rate=" + Enc(o.limitRate);
  if (o.tls) q += "&tls=1";
  if (!o.extraConfig.empty()) q += "&extra=" + Enc(o.extraConfig);
  Create(q);
}

NginxServer::~NginxServer() {
  if (ok()) VerifyExpectations();
}

std::string NginxServer::BaseUrl() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void NginxServer::Stop() { Command("POST", "/stop", ""); }
bool NginxServer::Start() { return Command("POST", "/restart", ""); }
// The daemon replaces the stored rate whenever a rate parameter is present; an empty rate leaves
// limit_rate out of the config.
bool NginxServer::SetLimitRate(const std::string& rate) { return Command("POST", "/restart", "&rate=" + Enc(rate)); }

// Each log line is "METHOD URI STATUS BYTES", split on whitespace. Blank lines give an empty
// method and are skipped.
std::vector<AccessEntry> NginxServer::Requests() {
  std::vector<AccessEntry> out;
  std::string text;
  if (!Command("GET", "/log", "", &text)) return out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    AccessEntry e;
    ls >> e.method >> e.uri >> e.status >> e.bytes;
    if (!e.method.empty()) out.push_back(e);
  }
  return out;
}

std::vector<std::string> NginxServer::RequestedPaths() {
  std::vector<std::string> out;
  for (const auto& e : Requests()) out.push_back(e.uri);
  return out;
}

bool NginxServer::WasRequested(const std::string& uri) {
  // Up to 10 tries 100 ms apart, about 1 s, because a request's log line is written only after its
  // answer has gone.
  for (int i = 0; i < 10; ++i) {
    auto paths = RequestedPaths();
    if (std::find(paths.begin(), paths.end(), uri) != paths.end()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void NginxServer::ExpectRequest(const std::string& uri) { expected_.push_back(uri); }

// Polls up to 20 times, 100 ms apart, stopping once every expected URI appears. It then fails the
// test once per missing URI, listing what was seen, and clears the list so the destructor does not
// report it again.
void NginxServer::VerifyExpectations() {
  if (expected_.empty()) return;
  // A request still being answered is logged when it ends: give it a moment.
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i) {
    paths = RequestedPaths();
    bool all = std::all_of(expected_.begin(), expected_.end(), [&](const std::string& uri) {
      return std::find(paths.begin(), paths.end(), uri) != paths.end();
    });
    if (all) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (const auto& uri : expected_)
    if (std::find(paths.begin(), paths.end(), uri) == paths.end()) {
      std::string seen;
      for (const auto& p : paths) seen += "\n  " + p;
      ADD_FAILURE() << "nginx never received the expected request " << uri << "; requests seen:" << seen;
    }
  expected_.clear();
}

// "" when the file cannot be fetched; Command has already failed the test then.
std::string NginxServer::CertificatePem() {
  std::string text;
  Command("GET", "/file", "&name=cert.pem", &text);
  return text;
}

DispatchServer::DispatchServer(const std::string& mapFile) {
  Create("type=dispatch&map=" + Enc(os::ToLinuxPath(mapFile)));
}

std::string DispatchServer::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::string DispatchServer::Log() {
  std::string text;
  Command("GET", "/log", "", &text);
  return text;
}

void DispatchServer::Stop() { Command("POST", "/stop", ""); }
bool DispatchServer::Start() { return Command("POST", "/restart", ""); }

FaultServer::FaultServer(Kind kind, const std::string& body, int status, long long contentLength) {
  // Indexed by the Kind value, so the order must match the enum: Kind::Drip is 6 and gives "drip".
  // A contentLength of -1 is sent as "length=-1", which the daemon treats as not set.
  static const char* names[] = {"answer",          "short",       "reset",        "stall",        "stall-body",
                                "reset-once",      "drip",        "endless-chunked", "huge-length", "accept-silent"};
  Create(std::string("type=fault&kind=") + names[static_cast<int>(kind)] + "&body=" + Enc(body) +
         "&status=" + std::to_string(status) + "&length=" + std::to_string(contentLength));
}

std::string FaultServer::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

// The daemon's dump repeats a header line "HEADLEN BODYLEN\n" followed by exactly that many head
// and body bytes. "20 5\n" takes the next 20 bytes as head and 5 as body. Parsing stops at a
// header line without '\n'.
std::vector<CapturedRequest> FaultServer::Requests() {
  std::vector<CapturedRequest> out;
  std::string text;
  if (!Command("GET", "/log", "", &text)) return out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) break;
    size_t headLen = 0, bodyLen = 0;
    std::istringstream(text.substr(pos, nl - pos)) >> headLen >> bodyLen;
    pos = nl + 1;
    CapturedRequest c;
    c.head = text.substr(pos, headLen);
    c.body = text.substr(pos + headLen, bodyLen);
    pos += headLen + bodyLen;
    out.push_back(c);
  }
  return out;
}

}  // namespace testing_support
