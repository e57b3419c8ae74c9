// The lending pool and its remote adapter in two processes: the first
// runs the pool over its local list, the second an adapter that lends
// through the first one's HTTP API, driven as an operator would.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "quorin_testing.h"

namespace {

using quorin_testing::httpDo;

class LendingPoolTest : public quorin_testing::QuorinHost {
 protected:
  void TearDown() override {
    if (!poolDir.empty()) {
      // The adapter's process (also one that failed to start), then the
      // pool's with the whole directory.
      for (pid_t p : {pid, adapterPid}) {
        if (p > 0 && p != poolPid) {
          kill(p, SIGKILL);
          waitpid(p, nullptr, 0);
        }
      }
      pid = poolPid;
      dir = poolDir;
    }
    QuorinHost::TearDown();
  }
  // The pool's process, then the adapter's in a directory of its own.
  void startBoth() {
    std::filesystem::create_directories(dir / "cache");
    std::ofstream(dir / "cache" / "accounts.json")
        << R"({"list":[{"id":"acc1","data":{"user":"u1","password":"secret1"}},{"id":"acc2"}]})";
    writeList(R"([{"id":"pool","type":"utils.objstorage","conf":{"api-prefix":"/pool","local-file":"cache/accounts.json"}}])");
    ASSERT_NO_FATAL_FAILURE(start());
    poolDir = dir;
    poolPort = port;
    poolPid = pid;

    dir = poolDir / "adapter";
    std::filesystem::create_directories(dir);
    writeList(R"([{"id":"adapter","type":"utils.objstorage.adapter","conf":{"url":"http://127.0.0.1:)" +
              std::to_string(poolPort) + R"(/pool/"}}])");
    pid = -1;
    ASSERT_NO_FATAL_FAILURE(start());
    adapterPid = pid;
    adapterPort = port;
    pid = poolPid;
  }
  // One operation of the adapter in the second process.
  std::string viaAdapter(const std::string& op, const std::string& body) {
    std::string reply;
    eventually([&] {
      auto r = httpDo(adapterPort, "POST", "/plug/adapter/do?op=" + op, body);
      reply = r.body;
      return r.status == 200;
    });
    return reply;
  }
  std::string poolPage(const std::string& query) { return httpDo(poolPort, "GET", "/plug/pool/status?" + query).body; }

  std::filesystem::path poolDir;
  int poolPort = 0, adapterPort = 0;
  pid_t poolPid = -1, adapterPid = -1;
};

TEST_F(LendingPoolTest, AnAdapterLendsThroughThePoolOfAnotherProcess) {
  ASSERT_NO_FATAL_FAILURE(startBoth());

  // A pool just started lends nothing yet; the refusal comes back whole.
  EXPECT_EQ(viaAdapter("get", R"({"sessionid":"r1"})"),
            R"({"code":-1,"msg":"102:首次启动60秒内无法获取对象, 请稍等"})");

  // A holder of a loan from before the start keeps it by pinging.
  EXPECT_EQ(viaAdapter("ping", R"({"sessionid":"r0","id":"acc1","data":"here"})"),
            R"({"sessionid":"r0","id":"acc1","data":"here","code":0})");
  std::string sessions = poolPage("type=2&json=1");
  EXPECT_NE(sessions.find(R"("sessionid":"r0","objectid":"acc1")"), std::string::npos) << sessions;
  EXPECT_NE(sessions.find(R"("pingdata":"here")"), std::string::npos) << sessions;
  std::string objects = poolPage("type=1&json=1");
  EXPECT_NE(objects.find("u1"), std::string::npos) << objects;
  EXPECT_EQ(objects.find("secret1"), std::string::npos) << objects;

  std::string refused = viaAdapter("ping", R"({"sessionid":"r0","id":"nosuch"})");
  EXPECT_NE(refused.find(R"("code":-1,"errcode":102,"msg":"对象不存在, nosuch")"), std::string::npos) << refused;

  EXPECT_EQ(viaAdapter("release", R"({"sessionid":"r0","id":"acc1","reason":"done"})"), R"({"code":0})");
  EXPECT_EQ(poolPage("type=2&json=1"), "[]");
  EXPECT_NE(poolPage("type=98&n=100").find("[r0][acc1]释放对象, reason:done"), std::string::npos);
}

}  // namespace
