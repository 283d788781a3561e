#pragma once
// A loopback HTTP/1.1 service for the benchmarks that time whole runs: every GET whose path starts
// with a route's prefix gets that route's body. A reply goes out as one write (header and body
// together) on a socket with TCP_NODELAY, over kept-alive connections, one thread each, so that
// neither Nagle's algorithm nor the reader's delayed acknowledgement holds a reply back: a
// benchmark's two sides then wait only for the service as far away as the benchmark sets it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fw::bench {

class ReplyServer {
 public:
  ReplyServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 128) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("ReplyServer: cannot listen on 127.0.0.1");
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~ReplyServer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    stopping_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    for (std::thread& t : workers_) t.join();
  }
  ReplyServer(const ReplyServer&) = delete;
  ReplyServer& operator=(const ReplyServer&) = delete;

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Requests whose path starts with `prefix` get `body` (text/plain, status 200).
  void route(const std::string& prefix, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[prefix] =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body;
  }
  // Every reply waits this long before it is sent (a service far away).
  void delayReplies(std::chrono::milliseconds delay) { delayMs_ = delay.count(); }
  // The request targets (path and query) received since the last clear, in the order received.
  std::vector<std::string> targets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return targets_;
  }
  void clearTargets() {
    std::lock_guard<std::mutex> lock(mutex_);
    targets_.clear();
  }
  static constexpr const char* kConfiguration = "one write per reply, TCP_NODELAY, kept-alive connections";

 private:
  void acceptLoop() {
    for (;;) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) {
        if (fd >= 0) ::close(fd);
        return;
      }
      if (fd < 0) continue;
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      open_.push_back(fd);
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    std::string in;
    char buffer[16384];
    for (bool open = true; open;) {
      size_t end;
      while ((end = in.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
          open = false;
          break;
        }
        in.append(buffer, static_cast<size_t>(n));
      }
      if (!open) break;
      const std::string head = in.substr(0, end);
      in.erase(0, end + 4);
      const size_t s1 = head.find(' '), s2 = head.find(' ', s1 + 1);
      const std::string target = s1 == std::string::npos ? "" : head.substr(s1 + 1, s2 - s1 - 1);
      const std::string path = target.substr(0, target.find('?'));
      open = head.find("Connection: close") == std::string::npos;
      if (const auto delay = std::chrono::milliseconds(delayMs_.load()); delay.count() > 0) {
        std::unique_lock<std::mutex> lock(mutex_);
        stopping_.wait_for(lock, delay, [this] { return stop_; });
      }
      const std::string* reply = &kNotFound;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        targets_.push_back(target);
        for (const auto& [prefix, text] : routes_)
          if (path.compare(0, prefix.size(), prefix) == 0) reply = &text;
      }
      for (size_t sent = 0; sent < reply->size();) {
        const ssize_t n = ::send(fd, reply->data() + sent, reply->size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
          open = false;
          break;
        }
        sent += static_cast<size_t>(n);
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ::close(fd);
    for (int& o : open_)
      if (o == fd) o = -1;
  }

  inline static const std::string kNotFound =
      "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n\r\nnot found";
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> workers_;
  std::vector<int> open_;
  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stop_ = false;
  std::map<std::string, std::string> routes_;  // prefix: the whole reply
  std::vector<std::string> targets_;
  std::atomic<long long> delayMs_{0};
};

}  // namespace fw::bench
