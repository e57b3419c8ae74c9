// A redis-server of one test or benchmark of its own, on a held loopback
// port, so that it may be killed and started again without disturbing the
// shared test server. Needs redis-server on the PATH.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "corekit/held_port_testing.h"
#include "corekit/tasks/test_waits.h"
#include "vek-plugs/sp/redis/redis_client.h"

namespace redis {

// Killed with the object.
class OwnRedisServer {
 public:
  OwnRedisServer() : dir(std::filesystem::temp_directory_path() / ("quorin-redis-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir);
  }
  ~OwnRedisServer() {
    Kill();
    std::filesystem::remove_all(dir);
  }
  OwnRedisServer(const OwnRedisServer&) = delete;
  OwnRedisServer& operator=(const OwnRedisServer&) = delete;

  std::string Addr() const { return held->Addr(); }
  // Starts the server and waits until it answers. redis-server cannot
  // listen on port 0 and tell the port, so the port is picked before:
  // one that another process took meanwhile ends the server at once, and
  // a first start then tries another port (a restart keeps its port, which
  // its clients dial).
  bool Start() {
    for (int attempt = 0; attempt < 5; attempt++) {
      if (attempt > 0) {
        if (started) return false;
        held = std::make_unique<corekit::testing::HeldPort>();
      }
      pid = fork();
      if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        const std::string p = std::to_string(held->port());
        execlp("redis-server", "redis-server", "--port", p.c_str(), "--bind", "127.0.0.1", "--save", "",
               "--appendonly", "no", "--dir", dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      if (pid < 0) return false;
      RedisClient c({Addr(), "", ""});
      // Answered by this server, not by another one on the same port.
      const std::string mine = "process_id:" + std::to_string(pid) + "\r\n";
      bool ended = false;
      const bool up = tasks::Eventually([&] {
        ended = waitpid(pid, nullptr, WNOHANG) == pid;
        if (ended) return true;
        auto [info, err] = c.Do({"INFO", "server"});
        return !err && info.str.find(mine) != std::string::npos;
      });
      if (up && !ended) {
        started = true;
        return true;
      }
      if (!ended) Kill();
      pid = -1;
    }
    return false;
  }
  void Kill() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }

 private:
  const std::filesystem::path dir;
  // Held while the server lives and between its starts: its clients dial it.
  std::unique_ptr<corekit::testing::HeldPort> held = std::make_unique<corekit::testing::HeldPort>();
  pid_t pid = -1;
  bool started = false;
};

}  // namespace redis
