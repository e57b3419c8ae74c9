// A stand-in Kafka broker on a loopback port, for tests: it speaks just
// enough of the protocol (ApiVersions, Metadata v0, Produce v0-v2) for a
// producer to connect and send, reports one topic whose partition has
// three replicas, and keeps the acks field of every Produce request, which
// the library's mock cluster cannot show. Header-only.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vek-plugs/3rd/mqtt/mqtt_broker_testing.h"

namespace kafka::testing {

class StandInBroker {
 public:
  explicit StandInBroker(std::string topic) : topic(std::move(topic)), fd(mqtt::testing::BoundLoopback(port)) {
    ::listen(fd, 8);
    acceptor = std::thread([this] { acceptLoop(); });
  }
  ~StandInBroker() {
    ::shutdown(fd, SHUT_RDWR);
    acceptor.join();
    std::vector<std::thread> ts;
    {
      std::lock_guard g(mu);
      for (int c : conns) ::shutdown(c, SHUT_RDWR);
      ts.swap(threads);
    }
    for (auto& t : ts) t.join();
    ::close(fd);
  }
  StandInBroker(const StandInBroker&) = delete;
  StandInBroker& operator=(const StandInBroker&) = delete;

  std::string Addr() const { return "127.0.0.1:" + std::to_string(port); }
  // The acks field of each Produce request so far.
  std::vector<int16_t> Acks() {
    std::lock_guard g(mu);
    return acks;
  }

 private:
  enum : int16_t { kProduce = 0, kMetadata = 3, kApiVersions = 18 };

  struct Reader {
    const std::string& b;
    size_t at;
    int16_t i16() {
      at += 2;
      return static_cast<int16_t>((uint8_t(b[at - 2]) << 8) | uint8_t(b[at - 1]));
    }
    int32_t i32() {
      int32_t hi = i16();
      return (hi << 16) | static_cast<uint16_t>(i16());
    }
    void skipString() {
      int16_t n = i16();
      if (n > 0) at += static_cast<size_t>(n);
    }
  };
  static void i16(std::string& o, int16_t v) {
    o += static_cast<char>(v >> 8);
    o += static_cast<char>(v);
  }
  static void i32(std::string& o, int32_t v) {
    i16(o, static_cast<int16_t>(v >> 16));
    i16(o, static_cast<int16_t>(v));
  }
  static void i64(std::string& o, int64_t v) {
    i32(o, static_cast<int32_t>(v >> 32));
    i32(o, static_cast<int32_t>(v));
  }
  static void str(std::string& o, const std::string& s) {
    i16(o, static_cast<int16_t>(s.size()));
    o += s;
  }

  void acceptLoop() {
    for (;;) {
      int c = ::accept(fd, nullptr, nullptr);
      if (c < 0) return;
      std::lock_guard g(mu);
      conns.push_back(c);
      threads.emplace_back([this, c] { serve(c); });
    }
  }

  void serve(int c) {
    for (;;) {
      char len[4];
      if (!mqtt::testing::ReadN(c, len, 4)) break;
      std::string req(4, '\0');
      std::copy(len, len + 4, req.begin());
      Reader head{req, 0};
      const int32_t n = head.i32();
      if (n < 8 || n > (1 << 20)) break;
      req.resize(4 + static_cast<size_t>(n));
      if (!mqtt::testing::ReadN(c, req.data() + 4, static_cast<size_t>(n))) break;
      Reader r{req, 4};
      const int16_t key = r.i16(), version = r.i16();
      const int32_t correlation = r.i32();
      std::string body;
      if (key == kApiVersions) {
        // A v0 body; to a later version it says "unsupported", and the
        // client asks again with v0.
        i16(body, version == 0 ? 0 : 35);
        i32(body, 3);
        for (int16_t k : {kProduce, kMetadata, kApiVersions}) {
          i16(body, k);
          i16(body, 0);
          i16(body, k == kProduce ? 2 : 0);
        }
      } else if (key == kMetadata) {
        i32(body, 1);  // brokers: this one as node 1
        i32(body, 1);
        str(body, "127.0.0.1");
        i32(body, port);
        i32(body, 1);  // topics
        i16(body, 0);
        str(body, topic);
        i32(body, 1);  // partitions
        i16(body, 0);
        i32(body, 0);
        i32(body, 1);  // leader
        for (int list = 0; list < 2; list++) {  // replicas, then in-sync replicas
          i32(body, 3);
          for (int32_t id : {1, 2, 3}) i32(body, id);
        }
      } else if (key == kProduce) {
        r.skipString();  // client id
        {
          std::lock_guard g(mu);
          acks.push_back(r.i16());
        }
        i32(body, 1);
        str(body, topic);
        i32(body, 1);
        i32(body, 0);   // partition
        i16(body, 0);   // no error
        i64(body, 0);   // base offset
        if (version >= 2) i64(body, -1);  // log append time
        if (version >= 1) i32(body, 0);   // throttle time
      } else {
        break;
      }
      std::string out;
      i32(out, static_cast<int32_t>(4 + body.size()));
      i32(out, correlation);
      out += body;
      if (::send(c, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) break;
    }
    ::close(c);
  }

  const std::string topic;
  uint16_t port = 0;
  const int fd;
  std::thread acceptor;
  std::mutex mu;
  std::vector<int> conns;             // guarded by mu
  std::vector<std::thread> threads;   // guarded by mu
  std::vector<int16_t> acks;          // guarded by mu
};

}  // namespace kafka::testing
