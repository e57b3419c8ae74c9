// Test helpers of the caster engine: an engine on a free loopback port, a
// stand-in front end that records its events and can relay sources to the
// rovers of their mount point, and the real capture of a station.
#pragma once

#include <gtest/gtest.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "corekit/capabilities.h"
#include "corekit/format.h"
#include "hux/goutils/utils/logger.h"
#include "vek-plugs/sp/ntripcaster/caster.h"
#include "vek-plugs/sp/ntripcaster/handler.h"
#include "vek-plugs/sp/ntripcaster/handler_hooks.h"
#include "vek-plugs/sp/tcpnode/tcpnode_testing.h"

namespace ntripcaster::testing {

using tcpnode::testing::Eventually;
using tcpnode::testing::LoopbackAddr;
using tcpnode::testing::PortOf;

// A rover or a source over loopback: blocking, reads give up after 30 s,
// no Nagle delay (every send is its own segment).
class Peer {
 public:
  // rcvbuf > 0: a small receive buffer, so that a peer that stops reading
  // fills up soon.
  explicit Peer(uint16_t port, int rcvbuf = 0) : fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    if (rcvbuf > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval tv{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const sockaddr_in sa = LoopbackAddr(port);
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa), 0);
  }
  ~Peer() { Close(); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool Send(std::string_view s) {
    while (!s.empty()) {
      ssize_t n = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      s.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  // n bytes, fewer when the peer ends first.
  std::string Recv(size_t n) { return vnet::recvN(fd, n); }
  // Everything until the caster ends the connection.
  std::string RecvAll() { return Recv(size_t{64} << 20); }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  // "127.0.0.1:<port>", as the caster sees the peer.
  std::string LocalAddr() const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    return "127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
  }

  int fd;
};


inline std::string StationCapture() {
  const char* dir = std::getenv("QUORIN_TESTDATA");
  std::ifstream in(std::string(dir ? dir : "testdata") + "/rtcm/station-a.rtcm3", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lines gathered from any thread.
class LineLog {
 public:
  void Add(std::string line) {
    std::lock_guard lock(mu);
    lines.push_back(std::move(line));
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mu);
    return lines;
  }
  // Waits for the line.
  bool Has(const std::string& line) {
    return Eventually([&] {
      auto got = Lines();
      return std::find(got.begin(), got.end(), line) != got.end();
    });
  }

 private:
  std::mutex mu;
  std::vector<std::string> lines;  // guarded by mu
};

// Every record the process logger gets while it is installed, as "<level>
// <type> <text>".
class CaptureLogger : public utils::ILogger, public LineLog {
 public:
  void Close() override {}
  void Log(const utils::LogCall& call) override {
    Add(corekit::Sprintf("%d %s %s", call.level, std::string(call.typestr), corekit::Vsprintf(call.format, call.args)));
  }
  using LineLog::Lines;
  // The lines of one level ("5 ": warnings).
  std::vector<std::string> Lines(std::string_view level) {
    std::vector<std::string> out;
    for (auto& l : LineLog::Lines()) {
      if (l.starts_with(level)) out.push_back(std::move(l));
    }
    return out;
  }
};

// Every traffic line an engine hands on, the duration of a close cut off
// (it varies).
class SinkLines : public TrafficSink, public LineLog {
 public:
  void TrafficLine(const std::string& line) override { Add(line.substr(0, line.find(", dur:"))); }
};

// An engine on 127.0.0.1 and a free port, closed and drained at the end.
struct Engine {
  explicit Engine(ServerOptions o = {}) {
    if (o.Addr.empty()) o.Addr = "127.0.0.1:0";
    caster = std::make_shared<NtripCaster>(o);
  }
  ~Engine() {
    caster->Close();
    EXPECT_TRUE(Eventually([&] { return caster->GetClientAliveN() == 0; }));
  }
  // Starts and waits for the listening socket.
  void Start() {
    EXPECT_FALSE(caster->Start());
    ASSERT_TRUE(Eventually([&] { return !caster->ListenAddr().empty(); }));
    port = PortOf(caster->ListenAddr());
  }
  NtripCasterPtr caster;
  uint16_t port = 0;
};

class TestSession : public NtripSession, public NtripRefusal, public corekit::Closer {
 public:
  explicit TestSession(const ClientPtr& c) : c(c), cid(c->GetCID()) {}
  int8_t GetAuthFlag() override { return flag.load(); }
  std::string RefusalReason() override { return why; }
  corekit::Error Close() override {
    closes.fetch_add(1);
    return {};
  }
  const std::weak_ptr<Client> c;  // the connection holds its session
  const uint64_t cid;
  std::atomic<int8_t> flag{0};
  std::atomic<int> closes{0};
  std::string mp;   // set at login, on the connection's lane
  std::string why;  // likewise: the refusal's reason
};

// Records "<C|S><event> <cid> <argument>" lines. Decides logins by decide
// (all accepted by default); with relay, a source's blocks go to every
// accepted rover of its mount point as one shared frame.
class StandIn : public NtripCasterHandler {
 public:
  NtripSessionPtr CreateNtripSession(const ClientPtr& c) override {
    if (noSession) return nullptr;
    auto s = std::make_shared<TestSession>(c);
    std::lock_guard lock(mu);
    sessions.push_back(s);
    return s;
  }
  void HandleNtripClientEvent(int64_t evt, const NtripSessionPtr& s, const corekit::Args& args) override {
    on('C', evt, std::static_pointer_cast<TestSession>(s), args);
  }
  void HandleNtripServerEvent(int64_t evt, const NtripSessionPtr& s, const corekit::Args& args) override {
    on('S', evt, std::static_pointer_cast<TestSession>(s), args);
  }

  std::vector<std::string> Lines() {
    std::lock_guard lock(mu);
    return lines;
  }
  bool Has(const std::string& line) {
    for (const auto& l : Lines()) {
      if (l == line) return true;
    }
    return false;
  }
  // The lines of one connection, without its number.
  std::vector<std::string> Of(uint64_t cid) {
    std::vector<std::string> out;
    for (const auto& l : Lines()) {
      std::istringstream in(l);
      std::string evt, id, rest;
      in >> evt >> id;
      std::getline(in, rest);
      if (id == std::to_string(cid)) out.push_back(evt + rest);
    }
    return out;
  }
  std::vector<std::shared_ptr<TestSession>> Sessions() {
    std::lock_guard lock(mu);
    return sessions;
  }
  // What a rover has sent after its head.
  std::string Received(uint64_t cid) {
    std::lock_guard lock(mu);
    return received[cid];
  }

  std::function<int8_t(const NtripRequestHead& head, bool source)> decide = [](const NtripRequestHead&, bool) {
    return static_cast<int8_t>(kAuthAccepted);
  };
  // The reason a refused session gives, by mount point.
  std::map<std::string, std::string> why;
  std::string table;
  bool noSession = false;
  bool relay = false;
  // Posted to a source once it is connected.
  std::string afterConnected;

 private:
  void on(char who, int64_t evt, const std::shared_ptr<TestSession>& s, const corekit::Args& args) {
    const ClientPtr c = s->c.lock();
    if (!c) return;
    std::string line = corekit::Sprintf("%s%d %d", std::string(1, who), evt, s->cid);
    std::vector<ClientPtr> fanout;
    switch (evt) {
      case kEvtLogin: {
        const auto& head = *std::any_cast<HeadPtr>(args.at(0));
        s->mp = head.Mp;
        if (auto it = why.find(head.Mp); it != why.end()) s->why = it->second;
        s->flag.store(decide(head, who == 'S'));
        line += " " + head.Mp + corekit::Sprintf(" out=%d", c->OutBytes() + c->GetPendingBytesSize());
        break;
      }
      case kEvtData: {
        const auto& b = std::any_cast<const corekit::Bytes&>(args.at(0));
        line += corekit::Sprintf(" %d", b.size());
        if (who == 'C') {
          std::lock_guard lock(mu);
          received[s->cid] += b.str();
        }
        if (who == 'S' && relay) {
          std::lock_guard lock(mu);
          fanout = rovers[s->mp];
        }
        for (const ClientPtr& r : fanout) r->PostBytes(b);
        break;
      }
      case kEvtConnected:
        if (who == 'C' && relay) {
          std::lock_guard lock(mu);
          rovers[s->mp].push_back(c);
        }
        if (who == 'S' && !afterConnected.empty()) c->PostBuf(afterConnected);
        break;
      case kEvtSourceTable:
        *std::any_cast<std::string*>(args.at(0)) = table;
        break;
      case kEvtClosed: {
        line += " " + std::any_cast<std::string>(args.at(0));
        std::lock_guard lock(mu);
        std::erase(rovers[s->mp], c);
        break;
      }
    }
    std::lock_guard lock(mu);
    lines.push_back(line);
  }

  std::mutex mu;
  std::vector<std::string> lines;                           // guarded by mu
  std::vector<std::shared_ptr<TestSession>> sessions;       // guarded by mu
  std::map<std::string, std::vector<ClientPtr>> rovers;     // guarded by mu
  std::map<uint64_t, std::string> received;                 // guarded by mu: rover bytes by connection
};

// An engine serving a stand-in front end; the close reason of every
// connection is kept by its number.
struct Served : Engine {
  explicit Served(ServerOptions o = {}) : Engine(std::move(o)), front(std::make_shared<StandIn>()) {
    InstallHandlerHooks(*caster, front);
    auto inner = caster->OnNtripClose;
    // Recorded after the front end's close: an end seen is complete.
    caster->OnNtripClose = [this, inner](const ClientPtr& c) {
      inner(c);
      std::lock_guard lock(mu);
      reasons[c->GetCID()] = c->GetCloseReason();
    };
  }
  ~Served() {
    caster->Close();
    EXPECT_TRUE(Eventually([&] { return caster->GetClientAliveN() == 0; }));
  }
  // "" until the connection has ended.
  std::string Reason(uint64_t cid) {
    std::lock_guard lock(mu);
    auto it = reasons.find(cid);
    return it == reasons.end() ? "" : it->second;
  }
  bool Ended(uint64_t cid, const std::string& reason) {
    return Eventually([&] { return Reason(cid) == reason; });
  }

  std::shared_ptr<StandIn> front;
  std::mutex mu;
  std::map<uint64_t, std::string> reasons;  // guarded by mu
};

// "GET /<mp> HTTP/1.0" with credentials.
inline std::string RoverHead(const std::string& mp, const std::string& userpass = "dTpw") {
  return "GET /" + mp + " HTTP/1.0\r\nUser-Agent: NTRIP test\r\nAuthorization: Basic " + userpass + "\r\n\r\n";
}

inline std::string SourceHead(const std::string& pass, const std::string& mp) {
  return "SOURCE " + pass + " /" + mp + "\r\nSource-Agent: NTRIP test\r\n\r\n";
}

}  // namespace ntripcaster::testing
