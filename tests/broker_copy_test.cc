// Broker stream nodes in a whole process: "plgs.spcpy" copies what an MQTT
// 3.1.1 node receives for "in/+" to an MQTT 5 node under "out/", on the
// test services' mosquitto; the operator's tools publish and subscribe.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "quorin_testing.h"

namespace {

using quorin_testing::httpDo;

// The whole output of a command.
std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* f = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
    ::pclose(f);
  }
  return out;
}

class BrokerCopyProcess : public quorin_testing::QuorinHost {};

TEST_F(BrokerCopyProcess, MessagesOfAnMqtt3FilterReachAnMqtt5Topic) {
  const char* broker = std::getenv("QUORIN_TEST_MQTT");
  if (!broker) GTEST_SKIP() << "QUORIN_TEST_MQTT is not set: no mosquitto, test SKIPPED";
  const std::string addr = broker;
  const std::string host = addr.substr(0, addr.rfind(':')), mport = addr.substr(addr.rfind(':') + 1);
  const std::string tag = std::to_string(getpid());
  writeList(R"([{"id":"mq1","type":"plgs.spcpy","conf":{"subconf":"conntype=mqttv3&connstr=)" + addr +
            "&topic=in" + tag + R"(/%2B","pubconf":"conntype=mqtt&connstr=)" + addr + "&topicprefix=out" + tag +
            R"(/&msgexp=30"}}])");
  start();

  std::string got;
  std::atomic<bool> done{false};
  std::thread sub([&] {
    got = run("mosquitto_sub -V mqttv5 -h " + host + " -p " + mport + " -t 'out" + tag +
              "/#' -C 1 -W 30 -F '%t %p' 2>&1");
    done.store(true);
  });
  // Publish until the copy's subscription stands and the subscriber has it.
  EXPECT_TRUE(eventually([&] {
    run("mosquitto_pub -h " + host + " -p " + mport + " -t in" + tag + "/x -m hello 2>&1");
    return done.load();
  }));
  sub.join();
  EXPECT_EQ(got, "out" + tag + "/in" + tag + "/x hello\n") << output();
  auto st = httpDo(port, "GET", "/plug/mq1/status?type=99&json=1");
  EXPECT_EQ(st.status, 200);
  EXPECT_EQ(signalAndWait(SIGINT), 0) << output();
}

}  // namespace
