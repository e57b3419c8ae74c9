// Test helpers of the MQTT packages: the shared broker of the test
// services, a broker of one's own that can be killed and started again on
// its port, and a recorder of published messages as text lines.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <any>
#include <atomic>
#include <thread>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corekit/args.h"
#include "corekit/bytes.h"
#include "corekit/error.h"
#include "corekit/subpub/subpub.h"
#include "corekit/strmap.h"
#include "corekit/tasks/test_waits.h"
#include "corekit/under_ci.h"
#include "hux/goutils/utils/logger_testing.h"
#include "vek-plugs/3rd/mqtt/mqtt_broker_testing.h"
#include "vek-plugs/3rd/mqtt/paho_client.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace mqtt::testing {

#define QUORIN_NEED_MQTT(addr) QUORIN_TEST_ENV_OR_SKIP(addr, "QUORIN_TEST_MQTT")

// A peer that speaks just enough MQTT to refuse: it accepts one
// connection, answers CONNECT and PINGREQ, and grants 0x80 (failure) to
// every SUBSCRIBE. With disconnectCode it answers an MQTT 5 CONNECT and
// then sends DISCONNECT with that reason code and no properties.
class RefusingBroker {
 public:
  explicit RefusingBroker(int disconnectCode = -1) : disconnectCode(disconnectCode), fd(BoundLoopback(port)) {
    ::listen(fd, 4);
    thread = std::thread([this] { serve(); });
  }
  ~RefusingBroker() {
    ::shutdown(fd, SHUT_RDWR);
    int c = conn.exchange(-1);
    if (c >= 0) ::shutdown(c, SHUT_RDWR);
    thread.join();
    ::close(fd);
  }
  std::string Addr() const { return "127.0.0.1:" + std::to_string(port); }

 private:
  void serve() {
    int c = ::accept(fd, nullptr, nullptr);
    if (c < 0) return;
    conn.store(c);
    for (;;) {
      unsigned char head = 0, b = 0;
      if (!ReadN(c, &head, 1)) break;
      size_t len = 0;
      for (int shift = 0;; shift += 7) {
        if (!ReadN(c, &b, 1)) break;
        len |= static_cast<size_t>(b & 0x7f) << shift;
        if (!(b & 0x80)) break;
      }
      std::string body(len, '\0');
      if (len && !ReadN(c, reinterpret_cast<unsigned char*>(body.data()), len)) break;
      std::string reply;
      switch (head >> 4) {
        case 1:  // CONNACK accepted
          if (disconnectCode < 0) {
            reply = std::string("\x20\x02\x00\x00", 4);
          } else {
            reply = std::string("\x20\x03\x00\x00\x00", 5) + std::string("\xe0\x02", 2) +
                    static_cast<char>(disconnectCode) + std::string("\x00", 1);
          }
          break;
        case 8: reply = std::string("\x90\x03", 2) + body.substr(0, 2) + "\x80"; break;  // SUBACK failure
        case 12: reply = std::string("\xd0\x00", 2); break;                    // PINGRESP
        default: break;
      }
      if (!reply.empty()) ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
    if (conn.exchange(-1) >= 0) ::close(c);
  }
  const int disconnectCode;
  uint16_t port = 0;
  const int fd;
  std::atomic<int> conn{-1};
  std::thread thread;
};

// Each message as "topic:" and its arguments joined by "|" (numbers,
// texts, "b:" bytes, "err:" error texts).
class Recorder {
 public:
  subpub::SubCallback Fn() {
    return [this](const std::string&, const std::string& topic, const corekit::Args& args) {
      std::string line = topic + ":";
      for (size_t i = 0; i < args.size(); i++) line += (i ? "|" : "") + Text(args[i]);
      std::lock_guard g(mu);
      lines.push_back(line);
      return true;
    };
  }
  size_t Count(const std::string& line) {
    std::lock_guard g(mu);
    size_t n = 0;
    for (const auto& l : lines) n += l == line;
    return n;
  }
  size_t CountPrefix(const std::string& prefix) {
    std::lock_guard g(mu);
    size_t n = 0;
    for (const auto& l : lines) n += l.starts_with(prefix);
    return n;
  }
  bool Wait(const std::string& line, size_t n = 1) {
    return tasks::Eventually([&] { return Count(line) >= n; });
  }
  bool WaitPrefix(const std::string& prefix, size_t n = 1) {
    return tasks::Eventually([&] { return CountPrefix(prefix) >= n; });
  }
  std::vector<std::string> Lines() {
    std::lock_guard g(mu);
    return lines;
  }
  static std::string Text(const std::any& v) {
    if (const auto* i = std::any_cast<int64_t>(&v)) return std::to_string(*i);
    if (const auto* s = std::any_cast<std::string>(&v)) return *s;
    if (const auto* b = std::any_cast<corekit::Bytes>(&v)) return "b:" + b->str();
    if (const auto* e = std::any_cast<corekit::Error>(&v)) return "err:" + e->Error();
    return "?";
  }

 private:
  std::mutex mu;
  std::vector<std::string> lines;  // guarded by mu
};

// A started client of the protocol version (4 or 5), connected.
inline PahoClientPtr RawClient(const std::string& addr, int version, const std::string& clientId = "") {
  ClientOptions o;
  o.serverURI = "tcp://" + addr;
  o.version = version;
  o.clientId = clientId;
  o.firstRetry = 100 * corekit::Millisecond;
  auto [c, err] = NewPahoClient(o);
  EXPECT_FALSE(err) << err.Error();
  if (!c) return nullptr;
  c->Start();
  EXPECT_TRUE(tasks::Eventually([&] { return c->IsConnected(); }));
  return c;
}

// A stream node made through the factory as a plugin makes it, with a
// recorder of its "evt/notify" and "evt/notifyext" messages; closed and
// released at the end.
template <class T>
struct StreamNode {
  StreamNode(const std::string& conntype, corekit::StrMap conf) {
    conf["conntype"] = conntype;
    auto [r, err] = sputils::CheckCreateSPObjRef(conf);
    EXPECT_FALSE(err) << err.Error();
    ref = r;
    node = std::dynamic_pointer_cast<T>(std::any_cast<corekit::ObjectPtr>(ref->GetObject()));
    node->Sub("events", sputils::kTopicNotify, events.Fn());
    node->Sub("events", sputils::kTopicNotifyExt, events.Fn());
  }
  ~StreamNode() {
    node->Close();
    node->WaitDone();
    ref->ReleaseRef();
  }
  corekit::ObjectInnerRefPtr ref;
  std::shared_ptr<T> node;
  Recorder events;
};

// A started node toward a refusing broker: its attempts go on by
// themselves, each failure counted on the page, the first one logged.
template <class Node>
void ExpectRefusedBrokerShownAndLogged(Node& n, const std::string& addr, utils::testing::CaptureLogger& log) {
  std::string st;
  EXPECT_TRUE(tasks::Eventually([&] {
    st = n.GetStatus({});
    return st.find(", connfail:1([") != std::string::npos;
  })) << st;
  EXPECT_NE(st.find("]连接失败:"), std::string::npos) << st;
  EXPECT_TRUE(tasks::Eventually([&] { return log.Has("mqtt|6|[mqtt " + addr + "]连接失败:"); }))
      << ::testing::PrintToString(log.Lines());
}

// After the broker went away: the loss counted on the page and logged.
template <class Node>
void ExpectLossShownAndLogged(Node& n, const std::string& connstr, utils::testing::CaptureLogger& log) {
  std::string st;
  EXPECT_TRUE(tasks::Eventually([&] {
    st = n.GetStatus({});
    return st.find(", lost:1([") != std::string::npos;
  })) << st;
  EXPECT_NE(st.find("]连接中断:"), std::string::npos) << st;
  EXPECT_TRUE(tasks::Eventually([&] { return log.Has("mqtt|6|[mqtt " + connstr + "]连接中断:"); }))
      << ::testing::PrintToString(log.Lines());
}

// A started node of "maxmsgbytes" 1000 on the broker at addr: a payload
// of 1000 bytes reaches the subscriber, one of 1001 is dropped on arrival,
// shown on the page and logged.
template <class Node>
void ExpectOversizedMessageDropped(Node& n, const std::string& addr, int version, const std::string& connstr,
                                   utils::testing::CaptureLogger& log) {
  Recorder data;
  const std::string topic = "big" + std::to_string(version) + "/a";
  n.node->Sub("big", topic, data.Fn());
  ASSERT_TRUE(n.events.Wait("evt/notify:6|" + topic + " sub succ"));
  auto other = RawClient(addr, version);
  ASSERT_TRUE(other);
  for (size_t size : {1001, 1000}) {
    EXPECT_FALSE(other->Publish(topic, std::string(size, 'x'), 1, false, std::nullopt, 5 * corekit::Second));
  }
  // Delivered in order: the 1001 bytes came first.
  ASSERT_TRUE(data.WaitPrefix(topic + ":0|b:x"));
  EXPECT_EQ(data.Lines(), std::vector<std::string>{topic + ":0|b:" + std::string(1000, 'x') + "|" + topic});
  const std::string st = n.node->GetStatus({});
  EXPECT_NE(st.find(", toolarge:1(["), std::string::npos) << st;
  const std::string line = "mqtt|6|[mqtt " + connstr + "]消息过大,已丢弃:" + topic + ",1001字节,上限1000字节";
  EXPECT_TRUE(log.Has(line)) << ::testing::PrintToString(log.Lines());
  other->Close(0);
}

}  // namespace mqtt::testing
