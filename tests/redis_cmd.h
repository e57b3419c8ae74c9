// One Redis command over a connection of its own, for the scenarios that
// set up or look at records of the test Redis server, and the fixture of
// those scenarios.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "quorin_testing.h"

namespace quorin_testing {

// One command in the Redis protocol; the raw reply.
inline std::string redisCmd(int port, const std::vector<std::string>& args) {
  int fd = dialLoopback(port);
  if (fd < 0) return "";
  std::string req = "*" + std::to_string(args.size()) + "\r\n";
  for (const auto& a : args) req += "$" + std::to_string(a.size()) + "\r\n" + a + "\r\n";
  (void)!write(fd, req.data(), req.size());
  std::string resp;
  char buf[4096];
  // Integer and array replies of a few members end with their last line.
  while (resp.size() < 2 || resp.compare(resp.size() - 2, 2, "\r\n") != 0 ||
         (resp[0] == '*' && std::count(resp.begin(), resp.end(), '\n') < 1 + 2 * std::stoi(resp.substr(1)))) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    resp.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return resp;
}

// A scenario against the test Redis server (skipped without one, failed
// under CI): its keys begin with prefix, and the names in keys, under
// the prefix, are deleted at the end.
class RedisScenario : public QuorinHost {
 protected:
  explicit RedisScenario(std::string name) : name(std::move(name)) {}
  void SetUp() override {
    QuorinHost::SetUp();
    QUORIN_TEST_ENV_OR_SKIP(addr, "QUORIN_TEST_REDIS");
    redisAddr = addr;
    redisPort = std::stoi(redisAddr.substr(redisAddr.rfind(':') + 1));
    prefix = "quorin-test:" + name + ":" + std::to_string(getpid()) + ":";
  }
  void TearDown() override {
    if (redisPort) {
      for (const auto& key : keys) redisCmd(redisPort, {"DEL", prefix + key});
    }
    QuorinHost::TearDown();
  }

  const std::string name;
  std::vector<std::string> keys;
  std::string redisAddr, prefix;
  int redisPort = 0;
};

}  // namespace quorin_testing
