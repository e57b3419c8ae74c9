#include "vek-plugs/sp/redis/redis_client.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vek-plugs/sp/redis/redis_testing.h"

namespace redis {
namespace {

using Clock = RedisClient::Clock;
using std::chrono::milliseconds;

TEST(RedisClientTest, StringMasksPassword) {
  EXPECT_EQ(RedisClient({"h:1", "u", "secret"}).String(), "addr=h:1&user=u&pass=****");
  EXPECT_EQ(RedisClient({"h:1", "", ""}).String(), "addr=h:1&user=&pass=");
}

TEST(RedisClientTest, DeadlineDropsConnectionAndNextCommandWorks) {
  REDIS_TEST_SERVER_OR_SKIP(addr);
  RedisClient c({addr, "", ""});
  auto [r, err] = c.Do({"BLPOP", TestKey("none"), "5"}, Clock::now() + milliseconds(100));
  EXPECT_EQ(err, ErrDeadline);
  auto [pong, perr] = c.Do({"PING"});
  ASSERT_FALSE(perr) << perr.Error();
  EXPECT_EQ(pong.str, "PONG");
}

TEST(RedisClientTest, DeadlineOnSilentServer) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  RedisClient c({"127.0.0.1:" + std::to_string(ntohs(sa.sin_port)), "", ""});
  EXPECT_EQ(c.Do({"PING"}, Clock::now() + milliseconds(100)).second, ErrDeadline);
  close(fd);
}

TEST(RedisClientTest, ReconnectsAfterServerDropsConnection) {
  REDIS_TEST_SERVER_OR_SKIP(addr);
  RedisClient c({addr, "", ""}), killer({addr, "", ""});
  auto [id, err] = c.Do({"CLIENT", "ID"});
  ASSERT_FALSE(err) << err.Error();
  auto [n, kerr] = killer.Do({"CLIENT", "KILL", "ID", std::to_string(id.integer)});
  ASSERT_FALSE(kerr) << kerr.Error();
  ASSERT_EQ(n.integer, 1);
  auto [id2, err2] = c.Do({"CLIENT", "ID"});
  ASSERT_FALSE(err2) << err2.Error();
  EXPECT_NE(id2.integer, id.integer);
}

TEST(RedisClientTest, ErrorsAndNil) {
  REDIS_TEST_SERVER_OR_SKIP(addr);
  RedisClient c({addr, "", ""});
  EXPECT_EQ(c.Do({"GET", TestKey("missing")}).second, ErrNil);
  EXPECT_EQ(c.Do({"NOSUCHCOMMAND"}).second.Error().rfind("ERR unknown command", 0), 0u);
  EXPECT_FALSE(c.Do({"PING"}).second);  // an error reply keeps the connection
  c.Close();
  EXPECT_EQ(c.Do({"PING"}).second, ErrClosed);
  RedisClient refused({"127.0.0.1:1", "", ""});
  EXPECT_TRUE(refused.Do({"PING"}).second);
}

TEST(RedisClientTest, FailedLoginKeepsPasswordOutOfError) {
  REDIS_TEST_SERVER_OR_SKIP(addr);
  for (const auto& user : {std::string(), std::string("nobody")}) {
    SCOPED_TRACE(user);
    RedisClient c({addr, user, "hunter2-secret"});
    auto err = c.Do({"PING"}).second;
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Error().find("hunter2"), std::string::npos) << err.Error();
  }
}

// A server that answers the first command of its first connection with
// +PONG and then drops that connection at the second, unanswered; later
// connections get $1 x for every command. Counts the commands it read.
class DroppingServer {
 public:
  DroppingServer() : fd(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    listen(fd, 4);
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    loop = std::thread([this] { serve(); });
  }
  ~DroppingServer() {
    shutdown(fd, SHUT_RDWR);
    close(fd);
    loop.join();
  }
  std::string Addr() const { return "127.0.0.1:" + std::to_string(port); }
  int Commands() const { return commands.load(); }

 private:
  void serve() {
    for (int conn = 0;; conn++) {
      int c = accept(fd, nullptr, nullptr);
      if (c < 0) return;
      timeval tv{30, 0};
      setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      char buf[512];
      for (int n = 0;; n++) {
        // Each command arrives whole in one small write of the client.
        if (recv(c, buf, sizeof buf, 0) <= 0) break;
        commands++;
        if (conn == 0 && n == 1) break;
        const char* reply = conn == 0 ? "+PONG\r\n" : "$1\r\nx\r\n";
        send(c, reply, strlen(reply), MSG_NOSIGNAL);
      }
      close(c);
    }
  }
  const int fd;
  int port = 0;
  std::atomic<int> commands{0};
  std::thread loop;
};

TEST(RedisClientTest, BrokenReusedConnectionRepeatsOnlyWhatChangesNothing) {
  struct Row {
    std::vector<std::string> argv;
    bool repeated;
  } rows[] = {
      {{"GET", "k"}, true},
      {{"INCR", "k"}, false},
      {{"PUBLISH", "c", "m"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.argv[0]);
    DroppingServer server;
    RedisClient c({server.Addr(), "", ""});
    ASSERT_FALSE(c.Do({"PING"}).second);  // leaves the connection idle in the pool
    auto [r, err] = c.Do(row.argv);
    if (row.repeated) {
      ASSERT_FALSE(err) << err.Error();
      EXPECT_EQ(r.str, "x");
      EXPECT_EQ(server.Commands(), 3);
    } else {
      EXPECT_TRUE(err);
      EXPECT_EQ(server.Commands(), 2);
    }
  }
}

}  // namespace
}  // namespace redis
