// Test helpers: the test server's address and unique key names.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "vek-plugs/sp/redis/redis_client.h"

namespace redis {

// The test server's "host:port", or "" when none runs.
inline std::string TestRedisAddr() {
  const char* v = std::getenv("QUORIN_TEST_REDIS");
  return v ? v : "";
}

// A key of this test alone, so tests can share one server.
inline std::string TestKey(const std::string& name) {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  return std::string("quorin-test:") + info->test_suite_name() + "." + info->name() + ":" + name;
}

#define REDIS_TEST_SERVER_OR_SKIP(addr)                                         \
  std::string addr = TestRedisAddr();                                           \
  if (addr.empty()) {                                                           \
    if (std::getenv("CI")) FAIL() << "QUORIN_TEST_REDIS not set under CI";      \
    GTEST_SKIP() << "QUORIN_TEST_REDIS not set (scripts/test-services.sh start)"; \
  }

}  // namespace redis
