#include "support/stalling_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace fw::testing {

StallingProxy::StallingProxy(int serverPort) : serverPort_(serverPort) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
      pipe(wake_) != 0)
    throw std::runtime_error("StallingProxy: cannot listen on the loopback");
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { loop(); });
}

StallingProxy::~StallingProxy() {
  stop_ = true;
  const char byte = 0;
  if (write(wake_[1], &byte, 1) < 0) {
    // The loop ends at its next wake-up all the same.
  }
  thread_.join();
  for (const Pair& p : pairs_) {
    close(p.client);
    close(p.server);
  }
  close(listener_);
  close(wake_[0]);
  close(wake_[1]);
}

void StallingProxy::stall() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Pair& p : pairs_) p.stalled = true;
}

namespace {

int connectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// Moves what `from` has to `to`; false when `from` closed or failed.
bool relay(int from, int to) {
  char buf[16384];
  const ssize_t n = read(from, buf, sizeof buf);
  if (n <= 0) return false;
  for (ssize_t sent = 0; sent < n;) {
    const ssize_t w = write(to, buf + sent, static_cast<size_t>(n - sent));
    if (w <= 0) return false;
    sent += w;
  }
  return true;
}

}  // namespace

void StallingProxy::loop() {
  while (!stop_) {
    std::vector<pollfd> fds = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const Pair& p : pairs_) {
        // A stalled connection is not read: what it is sent stays in the kernel's buffers.
        const short events = p.stalled ? 0 : POLLIN;
        fds.push_back({p.client, events, 0});
        fds.push_back({p.server, events, 0});
      }
    }
    if (poll(fds.data(), fds.size(), 200) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      const int client = accept(listener_, nullptr, nullptr);
      if (client >= 0) {
        const int server = connectTo(serverPort_);
        if (server < 0) {
          close(client);
        } else {
          std::lock_guard<std::mutex> lock(mutex_);
          pairs_.push_back({client, server, false});
          ++accepted_;
        }
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t k = 2; k + 1 < fds.size(); k += 2) {
      Pair& p = pairs_[(k - 2) / 2];
      if (p.stalled || p.client < 0) continue;
      bool open = true;
      if (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) open = relay(p.client, p.server);
      if (open && (fds[k + 1].revents & (POLLIN | POLLHUP | POLLERR))) open = relay(p.server, p.client);
      if (!open) {
        close(p.client);
        close(p.server);
        p.client = p.server = -1;
        p.stalled = true;  // no longer polled
      }
    }
  }
}

}  // namespace fw::testing
