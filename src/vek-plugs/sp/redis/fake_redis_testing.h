// FakeRedis: a loopback listener that plays a misbehaving Redis server to
// whatever connects. Each connection, once it has sent anything, gets the
// answer of the chosen misbehaviour; the peer never reads commands
// further. Header-only, for unit tests and whole-process scenarios alike.
// Tests only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vekbase/core/vnet/vnet_testing.h"

namespace fake_redis {

enum class Misbehaviour {
  kHugeArray,  // declares a 2-billion-element array, then sends elements on
  kHugeBulk,   // declares a 1 GB bulk string, then sends its bytes on
  kDeep,       // nests arrays deeper than any reply has reason to
  kTrickle,    // a long reply, one byte every interval
  kGarbage,    // an answer that is no Redis reply at all
  kDrop,       // reads the command and closes the connection
  kAlwaysOk,   // answers every command +OK
};

inline const char* NameOf(Misbehaviour m) {
  switch (m) {
    case Misbehaviour::kHugeArray: return "huge array";
    case Misbehaviour::kHugeBulk: return "huge bulk";
    case Misbehaviour::kDeep: return "deep nesting";
    case Misbehaviour::kTrickle: return "trickle";
    case Misbehaviour::kGarbage: return "garbage";
    case Misbehaviour::kDrop: return "drop";
    case Misbehaviour::kAlwaysOk: return "always OK";
  }
  return "";
}

class FakeRedis {
 public:
  // Bodies of endless streams end after this much, so a client that takes
  // everything does not take the machine's memory with it.
  static constexpr size_t kMaxStreamed = 32 << 20;

  explicit FakeRedis(Misbehaviour m, int trickleMs = 200) : how(m), trickleMs(trickleMs) {
    acceptor = std::thread([this] { acceptLoop(); });
  }
  ~FakeRedis() {
    stop.store(true);
    // A connection of its own wakes the accept.
    const int self = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(listener.Port());
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::connect(self, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    acceptor.join();
    ::close(self);
    std::vector<std::thread> ts;
    {
      std::lock_guard lock(mu);
      ts.swap(conns);
    }
    for (auto& t : ts) t.join();
  }
  FakeRedis(const FakeRedis&) = delete;
  FakeRedis& operator=(const FakeRedis&) = delete;

  std::string Addr() const { return listener.Addr(); }
  int Accepted() const { return accepted.load(); }
  // Connections whose answer is over: all sent, or the client went.
  int Answered() const { return answered.load(); }

 private:
  void acceptLoop() {
    for (;;) {
      const int c = listener.Accept();
      if (c < 0 || stop.load()) {
        if (c >= 0) ::close(c);
        return;
      }
      accepted.fetch_add(1);
      std::lock_guard lock(mu);
      conns.emplace_back([this, c] { serve(c); });
    }
  }

  // Waits up to ms for the client, false once the test ends.
  bool wait(int c, short events, int ms) {
    pollfd p{c, events, 0};
    return !stop.load() && ::poll(&p, 1, ms) >= 0;
  }
  bool sendText(int c, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
      if (!wait(c, POLLOUT, 100)) return false;
      const ssize_t n = ::send(c, s.data() + off, s.size() - off, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (n > 0) off += static_cast<size_t>(n);
    }
    return true;
  }
  // Sends the unit again and again until kMaxStreamed, the client's close
  // or the test's end.
  void stream(int c, const std::string& unit) {
    std::string block;
    while (block.size() < 65536) block += unit;
    for (size_t sent = 0; sent < kMaxStreamed && sendText(c, block);) sent += block.size();
  }

  void serve(int c) {
    char buf[4096];
    while (!stop.load()) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 100) == 0) continue;
      if (::recv(c, buf, sizeof buf, 0) <= 0) break;
      answer(c);
      answered.fetch_add(1);
      if (how != Misbehaviour::kAlwaysOk) break;
    }
    // Held open, silent, until the client goes or the test ends.
    while (how != Misbehaviour::kDrop && !stop.load()) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0 && ::recv(c, buf, sizeof buf, 0) <= 0) break;
    }
    ::close(c);
  }

  void answer(int c) {
    switch (how) {
      case Misbehaviour::kHugeArray:
        if (sendText(c, "*2000000000\r\n")) stream(c, ":1\r\n");
        break;
      case Misbehaviour::kHugeBulk:
        if (sendText(c, "$1000000000\r\n")) stream(c, "x");
        break;
      case Misbehaviour::kDeep:
        sendText(c, nested(9));
        break;
      case Misbehaviour::kTrickle: {
        const std::string reply = "$1000\r\n" + std::string(1000, 'x') + "\r\n";
        for (char ch : reply) {
          if (!sendText(c, std::string(1, ch))) return;
          pollfd p{c, POLLIN, 0};
          if (stop.load() || (::poll(&p, 1, trickleMs) > 0 && ::recv(c, &ch, 1, MSG_PEEK) <= 0)) return;
        }
        break;
      }
      case Misbehaviour::kGarbage:
        sendText(c, "HTTP/1.1 400 Bad Request\r\n\r\n");
        break;
      case Misbehaviour::kDrop:
        break;
      case Misbehaviour::kAlwaysOk:
        sendText(c, "+OK\r\n");
        break;
    }
  }
  static std::string nested(int depth) {
    std::string out;
    for (int i = 0; i < depth; i++) out += "*1\r\n";
    return out + ":1\r\n";
  }

  const Misbehaviour how;
  const int trickleMs;
  vnet::LoopListener listener;
  std::atomic<bool> stop{false};
  std::atomic<int> accepted{0};
  std::atomic<int> answered{0};
  std::mutex mu;
  std::vector<std::thread> conns;  // guarded by mu
  std::thread acceptor;
};

}  // namespace fake_redis
