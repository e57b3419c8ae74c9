// Two quorin processes share one Redis server as two instances behind one
// balancer would: an account that admits one session at a time keeps
// exactly one, however its logins race over both.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "quorin_testing.h"
#include "redis_cmd.h"

namespace {

using namespace quorin_testing;

class AccountLoginTest : public RedisScenario {
 protected:
  AccountLoginTest() : RedisScenario("account-login") { keys = {"alice", "alice-session"}; }
  void TearDown() override {
    if (pidB > 0) {
      kill(pidB, SIGKILL);
      waitpid(pidB, nullptr, 0);
    }
    if (!dirB.empty()) std::filesystem::remove_all(dirB);
    RedisScenario::TearDown();
  }
  std::string list() const {
    return R"([{"id":"auth","type":"corsauth.redis","conf":{"redisConf":"addr=)" + redisAddr +
           R"(","redisKeyPrefix":")" + prefix + R"(","api-prefix":"/auth"}}])";
  }
  // The second process, in a directory and on a port of its own.
  void startSecond() {
    const auto dirA = dir;
    const int portA = port;
    const pid_t pidA = pid;
    dirB = dirA.string() + "-b";
    std::filesystem::create_directories(dirB);
    dir = dirB;
    pid = -1;
    writeList(list());
    start();
    pidB = pid;
    portB = port;
    dir = dirA;
    port = portA;
    pid = pidA;
  }
  Reply api(int onPort, const std::string& route, const std::string& body) {
    return httpDo(onPort, "POST", "/auth/" + route, body);
  }

  std::filesystem::path dirB;
  int portB = 0;
  pid_t pidB = -1;
};

TEST_F(AccountLoginTest, RacingLoginsOverTwoInstancesLeaveOneSession) {
  ASSERT_EQ(redisCmd(redisPort, {"HSET", prefix + "alice", "info", R"({"fpass":"pw","fstate":1,"fmaxonline":1})"}),
            ":1\r\n");
  writeList(list());
  start();
  startSecond();
  for (int p : {port, portB}) {
    ASSERT_TRUE(eventually([&] { return api(p, "query", R"({"clientid":"alice"})").body.find(R"("code":0)") == 1; }))
        << output();
  }

  constexpr int kLogins = 100;
  std::latch go(kLogins);
  std::atomic<int> admitted{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kLogins; i++) {
    clients.emplace_back([&, i] {
      go.arrive_and_wait();
      auto r = api(i % 2 ? port : portB, "login",
                   R"({"sessionid":"r)" + std::to_string(i) + R"(","clientid":"alice","pass":"pw"})");
      if (r.body.find(R"("code":0)") == 1) admitted++;
    });
  }
  for (auto& c : clients) c.join();
  // Each login pushes the one before it out.
  EXPECT_EQ(admitted.load(), kLogins);
  EXPECT_EQ(redisCmd(redisPort, {"SCARD", prefix + "alice-session"}), ":1\r\n");

  int alive = 0;
  for (int i = 0; i < kLogins; i++) {
    auto r = api(i % 2 ? port : portB, "ping", R"({"sessionid":"r)" + std::to_string(i) + R"(","clientid":"alice"})");
    if (r.body == R"({"code":0})") {
      alive++;
    } else {
      EXPECT_NE(r.body.find(R"("errcode":102)"), std::string::npos) << r.body;
    }
  }
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(redisCmd(redisPort, {"SCARD", prefix + "alice-session"}), ":1\r\n");
}

}  // namespace
