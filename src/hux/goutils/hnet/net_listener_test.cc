#include "hux/goutils/hnet/net_listener.h"

#include <gtest/gtest.h>

#include <thread>

#include "hux/goutils/hnet/net_testing.h"
#include "hux/goutils/utils/runtime_testing.h"

namespace hnet {
namespace {

using utils::Eventually;

class NetListenerTest : public testing::Test {
 protected:
  void SetUp() override {
    l = NewNetListener();
    l->OnErr = [this](const corekit::Error& err) {
      std::lock_guard lock(mu);
      errors.push_back(err.Error());
    };
  }
  void TearDown() override { l->Close(); }
  size_t ErrorCount() {
    std::lock_guard lock(mu);
    return errors.size();
  }

  NetListenerPtr l;
  std::mutex mu;
  std::vector<std::string> errors;  // guarded by mu
};

TEST_F(NetListenerTest, HandsOnAcceptedConnections) {
  std::mutex connMu;
  std::vector<NetConnPtr> conns;
  l->HandleConnFunc = [&](NetConnPtr c) {
    std::lock_guard lock(connMu);
    conns.push_back(std::move(c));
  };
  std::string succeeded;  // guarded by connMu
  l->OnListenSucc = [&](const std::string& network, const std::string& addr) {
    std::lock_guard lock(connMu);
    succeeded = network + " " + addr;
  };
  EXPECT_EQ(l->Status(), 0);
  EXPECT_EQ(l->StatusString(), "未启动");
  EXPECT_TRUE(l->Config("tcp", "127.0.0.1:0"));
  EXPECT_FALSE(l->Config("tcp", "127.0.0.1:0"));
  l->CheckStart();
  ASSERT_TRUE(Eventually([&] { return l->Status() == 1; }));
  EXPECT_EQ(l->StatusString(), "[127.0.0.1:0]侦听成功");
  EXPECT_TRUE(Eventually([&] {
    std::lock_guard lock(connMu);
    return succeeded == "tcp 127.0.0.1:0";
  }));
  TestSocket c(l->GetListenAddr());
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard lock(connMu);
    return conns.size() == 1;
  }));
  std::lock_guard lock(connMu);
  EXPECT_EQ(conns[0]->Network(), "tcp");
  EXPECT_EQ(conns[0]->LocalAddr(), l->GetListenAddr());
  EXPECT_TRUE(conns[0]->RemoteAddr().starts_with("127.0.0.1:"));
  int fd = conns[0]->Release();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, "hi", 2), 2);
  EXPECT_EQ(c.Recv(2), "hi");
  ::close(fd);
  EXPECT_EQ(conns[0]->Release(), -1);
}

TEST_F(NetListenerTest, WithoutHandlerConnectionsAreClosed) {
  l->Config("tcp4", "127.0.0.1:0");
  l->CheckStart();
  ASSERT_TRUE(Eventually([&] { return l->Status() == 1; }));
  TestSocket c(l->GetListenAddr());
  ASSERT_TRUE(c.ok());
  EXPECT_TRUE(c.PeerClosed());
}

TEST_F(NetListenerTest, UnconfiguredRetriesAndTakesTheAddressAtTheNextTry) {
  l->RetryInterval.store(300 * corekit::Millisecond);
  l->Config("tcp", "");
  l->CheckStart();
  ASSERT_TRUE(Eventually([&] { return ErrorCount() >= 1; }));
  EXPECT_EQ(l->Status(), -1);
  std::string status = l->StatusString();
  EXPECT_TRUE(status.starts_with("[20")) << status;
  EXPECT_TRUE(status.ends_with("]没有配置连接(network:tcp, addr:)!")) << status;
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(errors[0], "没有配置连接(network:tcp, addr:)!");
  }
  l->Config("tcp", "127.0.0.1:0");
  ASSERT_TRUE(Eventually([&] { return l->Status() == 1; }));
}

TEST_F(NetListenerTest, FailedListenIsKeptForTheStatus) {
  l->RetryInterval.store(60 * corekit::Second);
  l->Config("udp", "127.0.0.1:0");
  l->CheckStart();
  ASSERT_TRUE(Eventually([&] { return ErrorCount() >= 1; }));
  std::string status = l->StatusString();
  EXPECT_TRUE(status.ends_with("]侦听失败:(network:udp, addr:127.0.0.1:0), listen udp: unknown network udp")) << status;
  auto start = std::chrono::steady_clock::now();
  l->Close();
  EXPECT_EQ(l->Status(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(NetListenerTest, BrokenAcceptsBackOff) {
  l->Config("tcp", "127.0.0.1:0");
  l->CheckStart();
  ASSERT_TRUE(Eventually([&] { return l->Status() == 1; }));
  std::string addr = l->GetListenAddr();
  l->Config("tcp", addr);  // listening again keeps the port
  ASSERT_TRUE(Eventually([&] { return l->GetListenAddr() == addr && l->Status() == 1; }));
  size_t before = ErrorCount();
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < until) {
    BreakListener(PortOf(addr));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  size_t failures = ErrorCount() - before;
  EXPECT_GE(failures, 2u);
  EXPECT_LE(failures, 10u);
  ASSERT_TRUE(Eventually([&] { return l->Status() == 1; }));
}

}  // namespace
}  // namespace hnet
