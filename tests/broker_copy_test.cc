// Broker stream nodes in a whole process: "plgs.spcpy" copies what an MQTT
// 3.1.1 node receives for "in/+" to an MQTT 5 node under "out/", on the
// test services' mosquitto; the operator's tools publish and subscribe.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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


class BrokerCopyProcess : public quorin_testing::QuorinHost {
 protected:
  // The copy of "in<tag>/+" (MQTT 3.1.1) to "out<tag>/" (MQTT 5, QoS 1).
  void startCopy(const std::string& addr, const std::string& tag) {
    writeList(R"([{"id":"mq1","type":"plgs.spcpy","conf":{"subconf":"conntype=mqttv3&connstr=)" + addr +
              "&topic=in" + tag + R"(/%2B","pubconf":"conntype=mqtt&connstr=)" + addr + "&topicprefix=out" +
              tag + R"(/&msgexp=30"}}])");
    start();
  }
};

TEST_F(BrokerCopyProcess, MessagesOfAnMqtt3FilterReachAnMqtt5Topic) {
  QUORIN_TEST_ENV_OR_SKIP(addr, "QUORIN_TEST_MQTT");
  const std::string host = addr.substr(0, addr.rfind(':')), mport = addr.substr(addr.rfind(':') + 1);
  const std::string tag = std::to_string(getpid());
  startCopy(addr, tag);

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

// A burst well past what the keyed workers queue per group (8192) crosses
// the copy complete and in order. QUORIN_BROKER_COPY_MESSAGES sets the
// count (50000 for the full load run).
TEST_F(BrokerCopyProcess, ABurstOfNumberedMessagesArrivesCompleteAndInOrder) {
  QUORIN_TEST_ENV_OR_SKIP(addr, "QUORIN_TEST_MQTT");
  const std::string host = addr.substr(0, addr.rfind(':')), mport = addr.substr(addr.rfind(':') + 1);
  const std::string tag = std::to_string(getpid()) + "v";
  const char* countVar = std::getenv("QUORIN_BROKER_COPY_MESSAGES");
  const int total = countVar ? std::atoi(countVar) : 12000;
  startCopy(addr, tag);

  const std::string lines = (dir / "lines.txt").string();
  {
    std::string text;
    for (int i = 1; i <= total; i++) text += std::to_string(i) + "\n";
    std::ofstream(lines) << text;
  }
  // The subscriber's lines, read as they come; it is ended once they are
  // all there or no more come for 30 s.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string subCmd = "exec mosquitto_sub -V mqttv5 -q 1 -h " + host + " -p " + mport + " -t 'out" + tag + "/#'";
  pid_t subPid = ::fork();
  if (subPid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execl("/bin/sh", "sh", "-c", subCmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // kill(-1) would signal every process of the user.
  ASSERT_GT(subPid, 0);
  ::close(fds[1]);
  FILE* sub = ::fdopen(fds[0], "r");
  std::atomic<bool> ready{false};
  std::atomic<int> n{0};
  std::vector<std::string> got;
  std::thread reader([&] {
    char line[256];
    while (std::fgets(line, sizeof line, sub)) {
      std::string l(line);
      if (!l.empty() && l.back() == '\n') l.pop_back();
      if (l == "ready") {
        ready.store(true);
        continue;
      }
      got.push_back(l);
      n.store(static_cast<int>(got.size()));
    }
  });
  // Markers until the copy's subscription stands and the subscriber has one.
  bool subscribed = eventually([&] {
    run("mosquitto_pub -h " + host + " -p " + mport + " -t in" + tag + "/x -m ready 2>&1");
    return ready.load();
  });
  if (subscribed) {
    EXPECT_EQ(run("mosquitto_pub -q 1 -h " + host + " -p " + mport + " -t in" + tag + "/x -l < " + lines + " 2>&1"),
              "");
    for (int last = -1; n.load() < total && n.load() != last;) {
      last = n.load();
      eventually([&] { return n.load() == total || n.load() != last; });
    }
  }
  ::kill(subPid, SIGTERM);
  reader.join();
  std::fclose(sub);
  ::waitpid(subPid, nullptr, 0);
  ASSERT_TRUE(subscribed) << output();

  ASSERT_EQ(static_cast<int>(got.size()), total) << output();
  int disorder = 0;
  for (int i = 0; i < total; i++) {
    if (got[static_cast<size_t>(i)] != std::to_string(i + 1) && disorder++ < 5) {
      ADD_FAILURE() << "message " << i + 1 << " is " << got[static_cast<size_t>(i)];
    }
  }
  EXPECT_EQ(disorder, 0);
  auto st = httpDo(port, "GET", "/plug/mq1/status?type=99&json=1");
  EXPECT_EQ(st.body.find("dropped"), std::string::npos) << st.body;
  EXPECT_EQ(signalAndWait(SIGINT), 0) << output();
}

}  // namespace
