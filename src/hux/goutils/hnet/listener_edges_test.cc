// The edges every listener of this package keeps: a cap that refuses at
// once while the connections it holds are served, and an accept that fails
// for want of descriptors leaves it listening.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "corekit/clock.h"
#include "hux/goutils/hnet/net_listener.h"
#include "hux/goutils/hnet/net_testing.h"
#include "hux/goutils/hnet/tcp_server.h"
#include "hux/goutils/utils/runtime_testing.h"

namespace hnet {
namespace {

using utils::Eventually;

// One kind of listener on 127.0.0.1 port 0 that answers "ping" with
// "pong" on every connection it holds.
class Served {
 public:
  virtual ~Served() = default;
  virtual std::string Start(int64_t cap) = 0;
  // Connections handed over so far.
  virtual size_t Taken() = 0;
  // Ends the oldest connection held.
  virtual void DropOne() = 0;
  // Failed accepts reported so far.
  virtual int AcceptErrors() = 0;
  // Connections open on the listener's side.
  virtual size_t Held() = 0;
};

class ServedByNetListener : public Served {
 public:
  ~ServedByNetListener() override { l_->Close(); }
  std::string Start(int64_t cap) override {
    l_->SetMaxConns(cap);
    // The loop may outlive this object by a moment: its callbacks hold
    // what they touch.
    l_->OnErr = [errors = errors_](const corekit::Error&) { (*errors)++; };
    l_->HandleConnFunc = [st = st_](NetConnPtr c) {
      int fd = c->Release();
      std::lock_guard lock(st->mu);
      st->held.push_back(std::make_unique<TestSocket>(fd));
      st->taken++;
    };
    l_->Config("tcp4", "127.0.0.1:0");
    l_->CheckStart();
    EXPECT_TRUE(Eventually([&] { return l_->Status() == 1; }));
    return l_->GetListenAddr();
  }
  size_t Taken() override {
    std::lock_guard lock(st_->mu);
    // The test's side answers for the listener's handler.
    for (auto& s : st_->held) {
      char b[4];
      if (s->ok() && ::recv(s->fd(), b, sizeof b, MSG_DONTWAIT) == 4) s->Send("pong");
    }
    return st_->taken;
  }
  void DropOne() override {
    std::lock_guard lock(st_->mu);
    for (auto& s : st_->held) {
      if (s->ok()) return s->Close();
    }
  }
  int AcceptErrors() override { return errors_->load(); }
  size_t Held() override {
    std::lock_guard lock(st_->mu);
    return static_cast<size_t>(std::count_if(st_->held.begin(), st_->held.end(), [](auto& s) { return s->ok(); }));
  }

 private:
  struct State {
    std::mutex mu;
    std::vector<std::unique_ptr<TestSocket>> held;  // guarded by mu
    size_t taken = 0;                               // guarded by mu
  };
  NetListenerPtr l_ = NewNetListener();
  std::shared_ptr<State> st_ = std::make_shared<State>();
  std::shared_ptr<std::atomic<int>> errors_ = std::make_shared<std::atomic<int>>(0);
};

class ServedByTcpServer : public Served {
 public:
  ~ServedByTcpServer() override { s_->Stop(); }
  std::string Start(int64_t cap) override {
    s_->SetMaxConns(cap);
    s_->OnErr = [this](TcpServer&, const corekit::Error&) { errors_++; };
    s_->OnConnEvent = [this](const TcpServerClientConnectionPtr&) { taken_++; };
    s_->OnRecvBufEvent = [](const TcpServerClientConnectionPtr& c, std::string) { c->Send("pong"); };
    s_->SetAddress("127.0.0.1:0");
    s_->Start();
    EXPECT_TRUE(Eventually([&] { return !s_->GetListenAddr().empty(); }));
    return s_->GetListenAddr();
  }
  size_t Taken() override { return taken_.load(); }
  int AcceptErrors() override { return errors_.load(); }
  size_t Held() override { return s_->GetOnlineCnt(); }
  void DropOne() override {
    TcpServerClientConnectionPtr oldest;
    s_->RangeOnlineList([&](const TcpServerClientConnectionPtr& c) {
      oldest = c;
      return false;
    });
    if (oldest) oldest->RequestDisconnect("test");
  }

 private:
  TcpServerPtr s_ = NewTcpServerEx("edges");
  std::atomic<size_t> taken_{0};
  std::atomic<int> errors_{0};
};

using Make = std::unique_ptr<Served> (*)();
struct Kind {
  const char* name;
  Make make;
};
const Kind kKinds[] = {
    {"NetListener", [] { return std::unique_ptr<Served>(new ServedByNetListener); }},
    {"TcpServer", [] { return std::unique_ptr<Served>(new ServedByTcpServer); }},
};

// "pong" for "ping", the listener's side answering as the test polls it.
bool Answered(Served& s, TestSocket& c) {
  if (!c.Send("ping")) return false;
  std::string got;
  return Eventually([&] {
    s.Taken();
    got += c.Recv(4 - got.size(), std::chrono::seconds(1));
    return got == "pong";
  });
}

TEST(ListenerEdges, PastTheCapAConnectionIsRefusedAtOnceAndTheHeldOnesAreServed) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    corekit::ScopedTestClock clock;
    auto s = k.make();
    const std::string addr = s->Start(2);
    TestSocket a(addr), b(addr);
    ASSERT_TRUE(Eventually([&] { return s->Taken() == 2; }));
    TestSocket refused(addr);
    EXPECT_TRUE(refused.PeerClosed()) << "past the cap";
    EXPECT_TRUE(Answered(*s, a));
    EXPECT_EQ(s->Taken(), 2u);
    s->DropOne();
    ASSERT_TRUE(Eventually([&] { return s->Held() == 1; }));
    clock.Advance(corekit::Second);
    TestSocket c(addr);
    ASSERT_TRUE(Eventually([&] { return s->Taken() == 3; })) << "room again once one left";
    EXPECT_TRUE(Answered(*s, c));
  }
}

// Holds every free descriptor of the process while it lives.
class AllDescriptors {
 public:
  AllDescriptors() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    const int top = ::dup(0);
    ::close(top);
    // A low limit keeps filling it quick.
    rlimit low = saved_;
    low.rlim_cur = static_cast<rlim_t>(top + 64);
    ::setrlimit(RLIMIT_NOFILE, &low);
    for (int fd; (fd = ::dup(0)) >= 0;) held_.push_back(fd);
  }
  ~AllDescriptors() { Release(); }
  void Release() {
    for (int fd : held_) ::close(fd);
    held_.clear();
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }

 private:
  rlimit saved_{};
  std::vector<int> held_;
};

TEST(ListenerEdges, AnAcceptWithoutDescriptorsLeavesTheListenerListening) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' own checks need descriptors and end the process
  // without them: this one runs in plain builds.
  GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    auto s = k.make();
    const std::string addr = s->Start(0);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa = SockAddrOf(addr);
    {
      AllDescriptors full;
      ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
      // The kernel has the connection; the listener cannot take it.
      EXPECT_TRUE(Eventually([&] { return s->AcceptErrors() > 0; }));
      full.Release();
    }
    TestSocket c(fd);
    ASSERT_TRUE(Eventually([&] { return s->Taken() == 1; })) << "taken once descriptors were free";
    EXPECT_TRUE(Answered(*s, c));
    TestSocket next(addr);
    EXPECT_TRUE(Answered(*s, next));
  }
}

}  // namespace
}  // namespace hnet
