// A loopback TCP forwarder to a server that can freeze the connections it
// carries: they stay open but pass nothing more, as behind a hung proxy.
// Connections made after a Freeze pass normally. Tests only.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vekbase/core/vnet/dial.h"
#include "vekbase/core/vnet/vnet_testing.h"

namespace redis {

class FreezingProxy {
 public:
  explicit FreezingProxy(std::string target) : target(std::move(target)) {
    acceptor = std::thread([this] { acceptLoop(); });
  }
  ~FreezingProxy() {
    stop.store(true);
    // A connection of its own wakes the accept.
    if (auto [fd, err] = vnet::DialTcp(Addr()); !err) ::close(fd);
    acceptor.join();
    std::vector<std::thread> ts;
    {
      std::lock_guard lock(mu);
      ts.swap(pumps);
    }
    for (auto& t : ts) t.join();
  }

  std::string Addr() const { return listener.Addr(); }
  // The connections open now pass nothing from here on.
  void Freeze() { frozenBelow.store(made.load()); }

 private:
  void acceptLoop() {
    for (;;) {
      int c = listener.Accept();
      if (c < 0 || stop.load()) {
        if (c >= 0) ::close(c);
        return;
      }
      auto [s, err] = vnet::DialTcp(target);
      if (err) {
        ::close(c);
        continue;
      }
      const int n = made.fetch_add(1);
      std::lock_guard lock(mu);
      pumps.emplace_back([this, c, s = s, n] { pump(c, s, n); });
    }
  }
  void pump(int a, int b, int n) {
    char buf[16384];
    while (!stop.load()) {
      pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      const bool ready = ::poll(p, 2, 50) > 0;
      if (n < frozenBelow.load()) {  // frozen: nothing is read nor passed
        ::poll(nullptr, 0, 50);
        continue;
      }
      if (!ready) continue;
      bool ended = false;
      for (int i = 0; i < 2 && !ended; i++) {
        if (p[i].revents == 0) continue;
        ssize_t r = ::recv(p[i].fd, buf, sizeof buf, 0);
        ended = r <= 0 || ::send(i == 0 ? b : a, buf, static_cast<size_t>(r), MSG_NOSIGNAL) != r;
      }
      if (ended) break;
    }
    ::close(a);
    ::close(b);
  }

  const std::string target;
  vnet::LoopListener listener;
  std::atomic<bool> stop{false};
  std::atomic<int> made{0};
  std::atomic<int> frozenBelow{0};
  std::mutex mu;
  std::vector<std::thread> pumps;  // guarded by mu
  std::thread acceptor;
};

}  // namespace redis
