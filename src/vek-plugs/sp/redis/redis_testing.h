// Test helpers: the test server's address, unique key names, and an inbox
// of what a stream node's hub publishes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <any>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corekit/bytes.h"
#include "corekit/format.h"
#include "corekit/subpub/subpub.h"
#include "corekit/tasks/test_waits.h"
#include "corekit/under_ci.h"
#include "vek-plugs/sp/redis/client_store.h"
#include "vek-plugs/sp/redis/redis_server_testing.h"
#include "vek-plugs/sp/redis/redis_client.h"

namespace redis {

// The test server's "host:port", or "" when none runs.
inline std::string TestRedisAddr() {
  const char* v = std::getenv("QUORIN_TEST_REDIS");
  return v ? v : "";
}

// A key of this test alone, so tests can share one server: of this run
// alone too, as the same test may run in two processes at once.
inline std::string TestKey(const std::string& name) {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  return std::string("quorin-test:") + info->test_suite_name() + "." + info->name() + ":" +
         std::to_string(::getpid()) + ":" + name;
}

// The package's names in the factory, once per test program.
inline void RegisterRedisOnce() {
  static const bool done = (RegisterRedis(), true);
  (void)done;
}

// A skipped test is no passed test: the skip is said on standard error
// too, and under CI (make test starts the server) it is a failure.
#define REDIS_SKIP_WITHOUT_SERVER(addr)                                                        \
  if ((addr).empty()) {                                                                        \
    if (::corekit::testing::UnderCI()) FAIL() << "QUORIN_TEST_REDIS not set under CI";         \
    std::fprintf(stderr, "*** SKIPPED: QUORIN_TEST_REDIS not set, no Redis test ran "          \
                         "(scripts/test-services.sh start) ***\n");                            \
    GTEST_SKIP() << "QUORIN_TEST_REDIS not set (scripts/test-services.sh start)";              \
  }

#define REDIS_TEST_SERVER_OR_SKIP(addr) \
  std::string addr = redis::TestRedisAddr(); \
  REDIS_SKIP_WITHOUT_SERVER(addr)

// What a hub publishes on some topics, one line per message:
// "topic|arg|arg..." (bytes and texts as they are, the rest as FormatValue
// writes them).
class Inbox {
 public:
  Inbox(subpub::ISubA& node, std::vector<std::string> topics, std::string id = "test-inbox")
      : node(node), topics(std::move(topics)), id(std::move(id)) {
    for (const auto& t : this->topics) {
      node.Sub(this->id, t, [this](const std::string&, const std::string& topic, const corekit::Args& args) {
        std::string line = topic;
        for (const auto& a : args) {
          const auto* b = std::any_cast<corekit::Bytes>(&a);
          line += "|" + (b ? b->str() : corekit::FormatValue(a));
        }
        std::lock_guard lock(mu);
        lines.push_back(std::move(line));
        return true;
      });
    }
  }
  ~Inbox() { Leave(); }
  Inbox(const Inbox&) = delete;
  Inbox& operator=(const Inbox&) = delete;

  void Leave() {
    for (const auto& t : topics) node.Unsub(id, t);
    topics.clear();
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
  bool HasPrefix(const std::string& prefix) {
    for (const auto& l : Lines()) {
      if (l.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  // The first arguments in order, repeats merged.
  std::vector<std::string> Codes() {
    std::vector<std::string> out;
    for (const auto& l : Lines()) {
      const auto from = l.find('|') + 1;
      auto code = l.substr(from, l.find('|', from) - from);
      if (out.empty() || out.back() != code) out.push_back(code);
    }
    return out;
  }

 private:
  subpub::ISubA& node;
  std::vector<std::string> topics;
  const std::string id;
  std::mutex mu;
  std::vector<std::string> lines;  // guarded by mu
};

}  // namespace redis
