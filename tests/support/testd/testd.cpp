// updtestd: the test servers' control daemon. Tests of both builds (the Windows ones under Wine)
// ask it over HTTP on loopback to start and stop nginx, update-dispatch and small fault servers,
// and to hand back what those servers saw. It ends by itself when the process that started it
// ends, stopping everything it started. See tests/support/README.md.
#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Config {
  std::string state;     // file that receives "127.0.0.1:PORT" once listening
  std::string dispatch;  // the update-dispatch program
  std::string nginx = "/usr/sbin/nginx";
  std::string work;      // folder for the instances' configs and logs
  pid_t watch = 0;       // end when this process has ended (the test program that started us)
  int leaseMs = 0;       // or: end when no request came for this long (the program pings)
};
Config g_cfg;

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
  return bool(f);
}

uint16_t FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

bool Accepts(uint16_t port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

// Starts argv with stdout and stderr going to logFile; the child dies with this daemon.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& logFile) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  int fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd >= 0) {
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

// False when the program ended (pid becomes 0) or did not listen within 5 s.
bool WaitListening(uint16_t port, pid_t& pid) {
  // Generous: on a loaded machine a server can take seconds to bind, and only a server that
  // never comes up waits this out.
  for (int i = 0; i < 2000; ++i) {
    if (Accepts(port)) return true;
    int st;
    if (waitpid(pid, &st, WNOHANG) == pid) {
      pid = 0;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void StopChild(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    int st;
    if (waitpid(pid, &st, WNOHANG) == pid) {
      pid = 0;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = 0;
}

int RunAndWait(const std::vector<std::string>& argv, const std::string& log) {
  pid_t pid = Spawn(argv, log);
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// ---- raw fault server -------------------------------------------------------------------------

struct Captured {
  std::string head;  // request line and headers, up to the empty line
  std::string body;
};

// Kinds: answer (a whole response), short (Content-Length larger than what is sent, then a
// clean close), reset (part of the body, then a reset), stall (reads the request and answers
// nothing), stall-body (headers and part of the body, then nothing), reset-once (reset for the
// first request, a whole answer for every later one), drip (headers, then one body byte every
// 300 ms for ever), endless-chunked (a chunked body of 4 KiB chunks every 50 ms that never
// ends), huge-length (Content-Length 10^15, the body, then nothing), accept-silent (accepts
// the connection and neither reads nor answers).
class FaultServer {
 public:
  FaultServer(std::string kind, int status, std::string body, long long length)
      : kind_(std::move(kind)), status_(status), body_(std::move(body)), length_(length) {}
  ~FaultServer() { Stop(); }

  bool Start() {
    port_ = FreePort();
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 16) != 0) return false;
    thread_ = std::thread([this] { Loop(); });
    return true;
  }

  void Stop() {
    if (stop_.exchange(true)) return;
    if (thread_.joinable()) thread_.join();
    for (auto& t : conns_) t.join();
    conns_.clear();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  uint16_t port() const { return port_; }

  std::string Dump() {
    std::lock_guard<std::mutex> l(mu_);
    std::string out;
    for (const auto& c : captured_)
      out += std::to_string(c.head.size()) + " " + std::to_string(c.body.size()) + "\n" + c.head + c.body;
    return out;
  }

 private:
  void Loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      conns_.emplace_back([this, c] { Serve(c); });
    }
  }

  // Waits for data or the stop flag; false when stopping or the peer is gone.
  bool WaitReadable(int c, int ms) {
    for (int waited = 0; waited < ms && !stop_; waited += 50) {
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) return true;
    }
    return false;
  }

  void Hold(int c) {
    while (!stop_) {
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char b[4096];
        if (recv(c, b, sizeof b, 0) <= 0) return;
      }
    }
  }

  // Sleeps ms unless stopping; false when stopping.
  bool Pause(int ms) {
    for (int waited = 0; waited < ms && !stop_; waited += 10) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !stop_;
  }

  // Sends every byte; false when the peer is gone.
  bool SendAll(int c, const std::string& bytes) {
    return send(c, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  void Serve(int c) {
    if (kind_ == "accept-silent") {
      while (Pause(50)) {
      }
      return (void)close(c);
    }
    std::string data;
    char buf[8192];
    size_t headEnd;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
      if (data.size() > (1 << 20) || !WaitReadable(c, 10000)) return (void)close(c);
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) return (void)close(c);
      data.append(buf, n);
    }
    Captured cap;
    cap.head = data.substr(0, headEnd + 4);
    size_t want = 0;
    std::string lower = cap.head;
    for (char& ch : lower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    if (size_t p = lower.find("\r\ncontent-length:"); p != std::string::npos)
      want = std::strtoull(lower.c_str() + p + 17, nullptr, 10);
    cap.body = data.substr(headEnd + 4);
    while (cap.body.size() < want && cap.body.size() < (1u << 20)) {
      if (!WaitReadable(c, 10000)) break;
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      cap.body.append(buf, n);
    }
    std::string kind = kind_;
    {
      std::lock_guard<std::mutex> l(mu_);
      captured_.push_back(cap);
      if (kind == "reset-once") kind = captured_.size() == 1 ? "reset" : "answer";
    }
    if (kind == "stall") return Hold(c), (void)close(c);
    if (kind == "drip") {
      long long declared = length_ >= 0 ? length_ : 1000000;
      SendAll(c, "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Length: " + std::to_string(declared) +
                     "\r\nConnection: close\r\n\r\n");
      for (size_t i = 0; Pause(300) && SendAll(c, std::string(1, body_.empty() ? 'x' : body_[i % body_.size()])); ++i) {
      }
      return (void)close(c);
    }
    if (kind == "endless-chunked") {
      SendAll(c, "HTTP/1.1 " + std::to_string(status_) + " X\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
      const std::string chunk = "1000\r\n" + std::string(4096, 'c') + "\r\n";
      while (SendAll(c, chunk) && Pause(50)) {
      }
      return (void)close(c);
    }
    if (kind == "huge-length") {
      SendAll(c, "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Length: " +
                     std::to_string(length_ >= 0 ? length_ : 1000000000000000LL) + "\r\nConnection: close\r\n\r\n" + body_);
      return Hold(c), (void)close(c);
    }
    long long declared = length_ >= 0 ? length_ : static_cast<long long>(body_.size());
    if ((kind == "short" || kind == "reset" || kind == "stall-body") && length_ < 0)
      declared = static_cast<long long>(body_.size()) * 2 + 1;
    std::string resp = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Length: " +
                       std::to_string(declared) + "\r\nConnection: close\r\n\r\n" + body_;
    send(c, resp.data(), resp.size(), MSG_NOSIGNAL);
    if (kind == "stall-body") return Hold(c), (void)close(c);
    if (kind == "reset") {
      linger lg{1, 0};
      setsockopt(c, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else {
      shutdown(c, SHUT_WR);
      WaitReadable(c, 2000);  // let the peer read everything before the socket goes
    }
    close(c);
  }

  std::string kind_;
  int status_;
  std::string body_;
  long long length_;
  uint16_t port_ = 0;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::thread> conns_;
  std::mutex mu_;
  std::vector<Captured> captured_;
};

// ---- instances ---------------------------------------------------------------------------------

struct Instance {
  std::string type;  // nginx, dispatch, fault
  std::string dir;
  uint16_t port = 0;
  pid_t pid = 0;
  // nginx
  std::string root, rate, extra;
  bool tls = false;
  // dispatch
  std::string map;
  std::unique_ptr<FaultServer> fault;
};

std::mutex g_mu;
std::map<int, std::unique_ptr<Instance>> g_inst;
int g_next = 1;

std::string NginxConfig(const Instance& in) {
  std::string d = in.dir;
  std::string c;
  if (geteuid() == 0) c += "user root;\n";
  c += "daemon off;\nworker_processes 1;\npid " + d + "/nginx.pid;\nerror_log " + d + "/error.log info;\n";
  c += "events { worker_connections 256; }\n";
  c += "http {\n  default_type application/octet-stream;\n  sendfile on;\n";
  c += "  log_format t '$request_method $request_uri $status $body_bytes_sent';\n";
  c += "  access_log " + d + "/access.log t;\n";
  c += "  client_body_temp_path " + d + "/body;\n  proxy_temp_path " + d + "/proxy;\n";
  c += "  server {\n    listen 127.0.0.1:" + std::to_string(in.port) + (in.tls ? " ssl" : "") + ";\n";
  if (in.tls)
    c += "    ssl_certificate " + d + "/cert.pem;\n    ssl_certificate_key " + d + "/key.pem;\n";
  c += "    root " + in.root + ";\n";
  c += "    location / {\n";
  if (!in.rate.empty()) c += "      limit_rate " + in.rate + ";\n";
  c += "    }\n" + in.extra + "\n  }\n}\n";
  return c;
}

std::string StartProcess(Instance& in) {
  if (in.type == "nginx") {
    if (!WriteAll(in.dir + "/nginx.conf", NginxConfig(in))) return "cannot write config";
    in.pid = Spawn({g_cfg.nginx, "-p", in.dir, "-c", in.dir + "/nginx.conf", "-e", in.dir + "/error.log"},
                   in.dir + "/stderr.log");
  } else {
    in.pid = Spawn({g_cfg.dispatch, "--listen", "127.0.0.1", "--port", std::to_string(in.port), "--map", in.map},
                   in.dir + "/dispatch.log");
  }
  if (!WaitListening(in.port, in.pid)) {
    StopChild(in.pid);
    return "did not start: " + ReadAll(in.dir + "/stderr.log") + ReadAll(in.dir + "/error.log") +
           ReadAll(in.dir + "/dispatch.log");
  }
  return {};
}

std::string Param(const httplib::Request& r, const char* name, const std::string& def = {}) {
  return r.has_param(name) ? r.get_param_value(name) : def;
}

Instance* Find(const httplib::Request& r) {
  auto it = g_inst.find(std::atoi(Param(r, "id", "0").c_str()));
  return it == g_inst.end() ? nullptr : it->second.get();
}

void Fail(httplib::Response& res, int status, const std::string& msg) {
  res.status = status;
  res.set_content(msg + "\n", "text/plain");
}

void HandleStart(const httplib::Request& r, httplib::Response& res) {
  auto in = std::make_unique<Instance>();
  in->type = Param(r, "type");
  std::lock_guard<std::mutex> l(g_mu);
  int id = g_next++;
  in->dir = g_cfg.work + "/" + std::to_string(id);
  mkdir(in->dir.c_str(), 0755);
  if (in->type == "nginx") {
    in->root = Param(r, "root");
    in->rate = Param(r, "rate");
    in->extra = Param(r, "extra");
    in->tls = Param(r, "tls") == "1";
    if (in->root.empty()) return Fail(res, 400, "root missing");
    if (in->tls) {
      int rc = RunAndWait({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                           "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                           "-keyout", in->dir + "/key.pem", "-out", in->dir + "/cert.pem"},
                          in->dir + "/openssl.log");
      if (rc != 0) return Fail(res, 500, "openssl failed: " + ReadAll(in->dir + "/openssl.log"));
    }
  } else if (in->type == "dispatch") {
    in->map = Param(r, "map");
    if (g_cfg.dispatch.empty() || access(g_cfg.dispatch.c_str(), X_OK) != 0)
      return Fail(res, 500, "update-dispatch not found: " + g_cfg.dispatch);
  } else if (in->type == "fault") {
    in->fault = std::make_unique<FaultServer>(Param(r, "kind", "answer"), std::atoi(Param(r, "status", "200").c_str()),
                                              Param(r, "body"), std::atoll(Param(r, "length", "-1").c_str()));
    if (!in->fault->Start()) return Fail(res, 500, "cannot listen");
    in->port = in->fault->port();
  } else {
    return Fail(res, 400, "unknown type");
  }
  if (!in->fault) {
    // Another program may take the free port before the server binds it: try a few.
    std::string err = "no free port";
    for (int attempt = 0; attempt < 3 && !err.empty(); ++attempt) {
      in->port = FreePort();
      err = StartProcess(*in);
    }
    if (!err.empty()) return Fail(res, 500, err);
  }
  res.set_content("id=" + std::to_string(id) + "\nport=" + std::to_string(in->port) + "\ndir=" + in->dir + "\n",
                  "text/plain");
  g_inst[id] = std::move(in);
}

void StopInstance(Instance& in) {
  if (in.fault)
    in.fault->Stop();
  else
    StopChild(in.pid);
}

void StopAll() {
  std::lock_guard<std::mutex> l(g_mu);
  for (auto& [id, in] : g_inst) StopInstance(*in);
  g_inst.clear();
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--state") g_cfg.state = v;
    else if (k == "--dispatch") g_cfg.dispatch = v;
    else if (k == "--nginx") g_cfg.nginx = v;
    else if (k == "--watch-pid") g_cfg.watch = static_cast<pid_t>(std::atoi(v.c_str()));
    else if (k == "--lease-ms") g_cfg.leaseMs = std::atoi(v.c_str());
  }
  signal(SIGPIPE, SIG_IGN);
  char tmpl[] = "/tmp/updtestd-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_cfg.work = tmpl;
  // Let go of the test program's output pipes at once: a runner that reads them (ctest) would
  // otherwise wait for this daemon's lease to run out before it sees the test end.
  if (int null = open("/dev/null", O_RDWR); null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (null > 2) close(null);
  }

  httplib::Server srv;
  srv.Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok\n", "text/plain"); });
  srv.Post("/start", HandleStart);
  srv.Post("/stop", [](const httplib::Request& r, httplib::Response& res) {
    std::lock_guard<std::mutex> l(g_mu);
    Instance* in = Find(r);
    if (!in) return Fail(res, 404, "no such instance");
    StopInstance(*in);
    res.set_content("ok\n", "text/plain");
  });
  // Starts a stopped nginx or dispatch again on the same port, optionally with a new rate.
  srv.Post("/restart", [](const httplib::Request& r, httplib::Response& res) {
    std::lock_guard<std::mutex> l(g_mu);
    Instance* in = Find(r);
    if (!in || in->fault) return Fail(res, 404, "no such instance");
    StopChild(in->pid);
    if (r.has_param("rate")) in->rate = Param(r, "rate");
    if (std::string err = StartProcess(*in); !err.empty()) return Fail(res, 500, err);
    res.set_content("ok\n", "text/plain");
  });
  srv.Post("/remove", [](const httplib::Request& r, httplib::Response& res) {
    std::lock_guard<std::mutex> l(g_mu);
    Instance* in = Find(r);
    if (!in) return Fail(res, 404, "no such instance");
    StopInstance(*in);
    std::string dir = in->dir;
    g_inst.erase(std::atoi(Param(r, "id").c_str()));
    if (!std::getenv("UPD_KEEP_TEMP")) RunAndWait({"/bin/rm", "-rf", dir}, "/dev/null");
    res.set_content("ok\n", "text/plain");
  });
  // What the instance saw: nginx's access log ("METHOD URI STATUS BYTES" per line), the
  // dispatch service's own request log, or the fault server's captured requests.
  srv.Get("/log", [](const httplib::Request& r, httplib::Response& res) {
    std::lock_guard<std::mutex> l(g_mu);
    Instance* in = Find(r);
    if (!in) return Fail(res, 404, "no such instance");
    std::string which = Param(r, "file");
    // nginx writes a request's line just after the answer's last byte has gone, so a client
    // that asks at once could miss it.
    if (in->type == "nginx") std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string text = in->fault             ? in->fault->Dump()
                       : in->type == "nginx" ? ReadAll(in->dir + (which == "error" ? "/error.log" : "/access.log"))
                                             : ReadAll(in->dir + "/dispatch.log");
    res.set_content(text, "application/octet-stream");
  });
  srv.Get("/file", [](const httplib::Request& r, httplib::Response& res) {
    std::lock_guard<std::mutex> l(g_mu);
    Instance* in = Find(r);
    std::string name = Param(r, "name");
    if (!in || name.find('/') != std::string::npos) return Fail(res, 404, "no such file");
    res.set_content(ReadAll(in->dir + "/" + name), "application/octet-stream");
  });
  srv.Post("/shutdown", [&srv](const httplib::Request&, httplib::Response& res) {
    res.set_content("ok\n", "text/plain");
    srv.stop();
  });

  int port = srv.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 1;
  if (!g_cfg.state.empty()) {
    std::string tmp = g_cfg.state + ".tmp";
    if (!WriteAll(tmp, "127.0.0.1:" + std::to_string(port) + "\n") || rename(tmp.c_str(), g_cfg.state.c_str()) != 0)
      return 1;
  }
  using Clock = std::chrono::steady_clock;
  static std::atomic<int64_t> lastRequest{Clock::now().time_since_epoch().count()};
  srv.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    lastRequest = Clock::now().time_since_epoch().count();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  if (g_cfg.watch > 0 || g_cfg.leaseMs > 0) {
    std::thread([&srv] {
      auto alive = [] {
        if (g_cfg.watch > 0) return kill(g_cfg.watch, 0) == 0 || errno == EPERM;
        return Clock::now() - Clock::time_point(Clock::duration(lastRequest.load())) <
               std::chrono::milliseconds(g_cfg.leaseMs);
      };
      while (alive()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      for (;;) {  // also when the server was not yet listening at the first try
        srv.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }).detach();
  }
  srv.listen_after_bind();
  StopAll();
  RunAndWait({"/bin/rm", "-rf", g_cfg.work}, "/dev/null");
  if (!g_cfg.state.empty()) unlink(g_cfg.state.c_str());
  return 0;
}
