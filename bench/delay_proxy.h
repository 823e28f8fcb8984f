// A TCP proxy on 127.0.0.1 that holds every chunk for a fixed delay in each direction, so that
// a loopback server behaves like one far away (a 20 ms delay each way is a 40 ms round trip).
// Each connection gets one reader and one writer thread per direction: a reader stamps what it
// reads with its arrival time, the writer sends it on once the delay has passed. Throughput is
// not limited, only latency is added. Native only.
#pragma once
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

class DelayProxy {
 public:
  using Clock = std::chrono::steady_clock;

  // Forwards connections to 127.0.0.1:target, each chunk delayed by delay; port() is where it listens.
  DelayProxy(uint16_t target, std::chrono::milliseconds delay) : target_(target), delay_(delay) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = Loopback(0);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 128) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      ::close(listener_);
      listener_ = -1;
      return;
    }
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }

  ~DelayProxy() {
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    if (listener_ >= 0) ::close(listener_);
    std::vector<std::shared_ptr<Link>> links;
    {
      std::lock_guard<std::mutex> hold(lock_);
      links.swap(links_);
    }
    for (auto& l : links) l->Close();
    for (auto& l : links) l->Join();
  }

  bool ok() const { return listener_ >= 0; }
  uint16_t port() const { return port_; }

 private:
  static sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
  }

  struct Chunk {
    Clock::time_point due;
    std::vector<char> bytes;  // empty: the sender closed its side
  };

  // One direction of a connection.
  struct Pipe {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<Chunk> queue;
    bool closed = false;  // no writer wanted any more
  };

  // Both directions of one client connection and its server connection.
  struct Link {
    int client = -1, server = -1;
    Pipe up, down;
    std::thread threads[4];

    void Close() {
      ::shutdown(client, SHUT_RDWR);
      ::shutdown(server, SHUT_RDWR);
      for (Pipe* p : {&up, &down}) {
        std::lock_guard<std::mutex> hold(p->lock);
        p->closed = true;
        p->ready.notify_all();
      }
    }
    void Join() {
      for (auto& t : threads)
        if (t.joinable()) t.join();
      ::close(client);
      ::close(server);
    }
  };

  void Read(int from, Pipe& pipe) {
    for (;;) {
      std::vector<char> buf(64 * 1024);
      ssize_t n = ::recv(from, buf.data(), buf.size(), 0);
      const auto due = Clock::now() + delay_;
      buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
      std::lock_guard<std::mutex> hold(pipe.lock);
      pipe.queue.push_back({due, std::move(buf)});
      pipe.ready.notify_all();
      if (n <= 0 || pipe.closed) return;
    }
  }

  void Write(int to, Pipe& pipe) {
    for (;;) {
      Chunk c;
      {
        std::unique_lock<std::mutex> hold(pipe.lock);
        pipe.ready.wait(hold, [&] { return pipe.closed || !pipe.queue.empty(); });
        if (pipe.queue.empty()) return;
        const auto due = pipe.queue.front().due;
        // Chunks leave in arrival order, each once its own delay has passed.
        if (pipe.ready.wait_until(hold, due, [&] { return pipe.closed; })) return;
        c = std::move(pipe.queue.front());
        pipe.queue.pop_front();
      }
      if (c.bytes.empty()) {
        ::shutdown(to, SHUT_WR);
        return;
      }
      for (size_t done = 0; done < c.bytes.size();) {
        ssize_t n = ::send(to, c.bytes.data() + done, c.bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
      }
    }
  }

  void Accept() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      int server = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in t = Loopback(target_);
      if (::connect(server, reinterpret_cast<sockaddr*>(&t), sizeof t) != 0) {
        ::close(client);
        ::close(server);
        continue;
      }
      int on = 1;
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      auto link = std::make_shared<Link>();
      link->client = client;
      link->server = server;
      Link* l = link.get();
      l->threads[0] = std::thread([this, l] { Read(l->client, l->up); });
      l->threads[1] = std::thread([this, l] { Write(l->server, l->up); });
      l->threads[2] = std::thread([this, l] { Read(l->server, l->down); });
      l->threads[3] = std::thread([this, l] { Write(l->client, l->down); });
      std::lock_guard<std::mutex> hold(lock_);
      links_.push_back(std::move(link));
    }
  }

  uint16_t target_;
  std::chrono::milliseconds delay_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::mutex lock_;
  std::vector<std::shared_ptr<Link>> links_;
};

}  // namespace bench
