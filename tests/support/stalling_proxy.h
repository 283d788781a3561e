#pragma once
// A TCP relay on a free loopback port in front of a server: what each side sends reaches the
// other, until stall(): from then on the connections open at that moment stay open and carry
// nothing either way, as a network path that stops forwarding without closing (a firewall or a NAT
// that dropped the connection's state) leaves them. Connections made after stall() are relayed as
// before.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace fw::testing {

class StallingProxy {
 public:
  explicit StallingProxy(int serverPort);
  ~StallingProxy();
  StallingProxy(const StallingProxy&) = delete;
  StallingProxy& operator=(const StallingProxy&) = delete;

  int port() const { return port_; }
  void stall();
  // Connections accepted so far.
  int accepted() const { return accepted_; }

 private:
  struct Pair {
    int client = -1;
    int server = -1;
    bool stalled = false;
  };
  void loop();

  int serverPort_;
  int port_ = 0;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::mutex mutex_;
  std::vector<Pair> pairs_;
  std::thread thread_;
};

}  // namespace fw::testing
