// update-dispatch: tells an updater which update server serves its province and client type.
// Stateless: the map is read once at start, every answer depends on the request alone.
//
//   update-dispatch --map FILE [--listen ADDRESS] [--port PORT]
//
// Protocol and map format: docs/protocol.md.
#include <httplib.h>

#include <cstdio>
#include <ctime>
#include <list>
#include <map>
#include <regex>
#include <string>

#include "platform/strings.h"
#include "settings/config_file.h"

namespace {

// A valid body is at most 168 bytes: the 40 bytes of tags plus two names of up to 64 each. 1024
// leaves room for that and rejects anything much larger before the handler runs.
constexpr size_t kMaxRequest = 1024;

struct Server {
  std::string host;
  int port = 80;
};

bool UsableHost(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (unsigned char c : host)
    if (c <= ' ' || c >= 0x7F || c == '/' || c == '\\' || c == '@' || c == '?' || c == '#' || c == '%' ||
        c == '[' || c == ']' || c == ':' || c == '<' || c == '>' || c == '&')
      return false;
  return true;
}

// Reads every section of the map; false with a message on the first bad entry.
bool LoadMap(const std::string& path, std::map<std::string, Server>& map, std::string& error) {
  CConfigFile file(path);
  std::list<std::string> sections;
  file.ReadSections(sections);
  for (const auto& name : sections) {
    Server s;
    file.ReadString(name, "Host", "", s.host);
    std::string portText;
    // A missing Port key reads as "80". ReadWholeNumber still accepts 0.
    file.ReadString(name, "Port", "80", portText);
    std::optional<int64_t> port = platform::ReadWholeNumber(portText, 0, 65535);
    if (!port) {
      error = "[" + name + "]: Port must be a number from 0 to 65535";
      return false;
    }
    s.port = static_cast<int>(*port);
    if (!UsableHost(s.host)) {
      error = "[" + name + "]: Host must be a host name or address";
      return false;
    }
    map[name] = s;
  }
  // A map file that yields no sections ends here with an error.
  if (map.empty()) {
    error = "no entries in " + path;
    return false;
  }
  return true;
}

const Server* Lookup(const std::map<std::string, Server>& map, const std::string& province, const std::string& type) {
  // The most specific key wins. For province "GD" and type "PC", the keys tried are "GD/PC", then
  // "GD", then "default", and the first one present is returned.
  for (const std::string& key : {province + "/" + type, province, std::string("default")})
    if (auto it = map.find(key); it != map.end()) return &it->second;
  return nullptr;
}

// Printable and short, for the log.
std::string Shown(const std::string& s) {
  std::string out;
  // Only the first 120 bytes are kept. Control bytes, non-ASCII bytes, '"' and '\' become \xNN, so
  // a newline shows as "\x0A", each log entry stays on one line, and a quoted body cannot end its
  // quotes early.
  for (unsigned char c : s.substr(0, 120)) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      out += b;
    }
  }
  return s.size() > 120 ? out + "..." : out;
}

void Log(const httplib::Request& req, int status, const std::string& what) {
  char when[32];
  std::time_t now = std::time(nullptr);
  // The time is in UTC with a trailing Z, whatever the local zone.
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  std::printf("%s %s %s %s %d %s\n", when, req.remote_addr.c_str(), req.method.c_str(), Shown(req.path).c_str(), status,
              what.c_str());
  std::fflush(stdout);
}

int Usage() {
  std::fprintf(stderr, "usage: update-dispatch --map FILE [--listen ADDRESS] [--port PORT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mapPath, listen = "127.0.0.1";
  int port = 8080;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Every option takes a value, so an option at the end with no value gives the usage error and
    // exit code 2.
    if (i + 1 >= argc) return Usage();
    std::string v = argv[++i];
    if (a == "--map") {
      mapPath = v;
    } else if (a == "--listen") {
      listen = v;
    } else if (a == "--port") {
      std::optional<int64_t> number = platform::ReadWholeNumber(v, 0, 65535);
      if (!number) return Usage();
      port = static_cast<int>(*number);
    } else {
      return Usage();
    }
  }
  if (mapPath.empty()) return Usage();
  std::map<std::string, Server> map;
  std::string error;
  if (!LoadMap(mapPath, map, error)) {
    std::fprintf(stderr, "update-dispatch: %s\n", error.c_str());
    return 1;
  }

  httplib::Server srv;
  srv.set_payload_max_length(kMaxRequest);
  srv.set_read_timeout(5, 0);
  srv.set_write_timeout(5, 0);
  // The whole body must be exactly these two elements in this order, with no whitespace. Names may
  // not contain '/', so a key built as "province/type" cannot be forged from the province alone.
  static const std::regex request(
      "<PovCd>([A-Za-z0-9_.-]{1,64})</PovCd><ClientType>([A-Za-z0-9_.-]{1,64})</ClientType>");
  srv.Post(".*", [&map](const httplib::Request& req, httplib::Response& res) {
    std::smatch m;
    if (!std::regex_match(req.body, m, request)) {
      res.status = 400;
      res.set_content("malformed request\n", "text/plain");
      // Log returns void, so this return both logs and ends the handler.
      return Log(req, res.status, "malformed \"" + Shown(req.body) + "\"");
    }
    const Server* s = Lookup(map, m[1], m[2]);
    std::string asked = m[1].str() + "/" + m[2].str();
    if (!s) {
      res.status = 404;
      res.set_content("no update server for this province\n", "text/plain");
      return Log(req, res.status, asked + " -> none");
    }
    // UsableHost has already refused '<', '>' and '&', so the host is placed in the XML as it
    // stands.
    res.set_content("<Host>" + s->host + "</Host><Port>" + std::to_string(s->port) + "</Port>", "text/xml");
    Log(req, 200, asked + " -> " + s->host + ":" + std::to_string(s->port));
  });
  // Rejections by the server itself (wrong method, oversized or unreadable request); the
  // handler's own answers carry a body and are logged there.
  srv.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    // The handler's 400 and 404 answers set a body, so they return here and are not logged twice.
    if (!res.body.empty()) return;
    // Only a POST route is registered, so another method arrives as 404 and is reported as 405.
    if (res.status == 404 && req.method != "POST") res.status = 405;
    Log(req, res.status, "rejected");
  });
  // Binding comes before the "listening" line, so that line appears only once connections can be
  // accepted. listen_after_bind then blocks until the server stops.
  if (!srv.bind_to_port(listen, port)) {
    std::fprintf(stderr, "update-dispatch: cannot listen on %s:%d\n", listen.c_str(), port);
    return 1;
  }
  std::printf("update-dispatch: listening on %s:%d with %zu entries\n", listen.c_str(), port, map.size());
  std::fflush(stdout);
  srv.listen_after_bind();
  return 0;
}
