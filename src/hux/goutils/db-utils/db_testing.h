// Test helpers for code that talks to the loopback MariaDB server of
// scripts/test-services.sh: its connection text and unique table names.
// Header-only; tests only.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace db_utils::testing {

// "quorin:quorin@tcp(127.0.0.1:PORT)/quorin_test?parseTime=true" from
// QUORIN_TEST_MYSQL, or "" when the server is absent.
inline std::string TestDSN(const std::string& params = "parseTime=true") {
  const char* addr = std::getenv("QUORIN_TEST_MYSQL");
  if (addr == nullptr || *addr == 0) return "";
  std::string dsn = "quorin:quorin@tcp(" + std::string(addr) + ")/quorin_test";
  if (!params.empty()) dsn += "?" + params;
  return dsn;
}

inline bool InCI() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// A name no other test run uses: prefix, process id and a counter.
inline std::string UniqueName(const std::string& prefix) {
  static std::atomic<int> n{0};
  return prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(++n);
}

}  // namespace db_utils::testing

// Skips the test (fails it under CI=true) when the test server is absent;
// else declares dsn with its connection text.
#define QUORIN_REQUIRE_MYSQL(dsn)                                                          \
  const std::string dsn = ::db_utils::testing::TestDSN();                                  \
  if (dsn.empty()) {                                                                       \
    if (::db_utils::testing::InCI()) FAIL() << "QUORIN_TEST_MYSQL not set under CI";      \
    GTEST_SKIP() << "QUORIN_TEST_MYSQL not set: start scripts/test-services.sh";          \
  }

namespace db_utils::testing {

// Skips or fails the current test like QUORIN_REQUIRE_MYSQL; for fixtures.
#define QUORIN_REQUIRE_MYSQL_IN_SETUP(dsn)                                                 \
  dsn = ::db_utils::testing::TestDSN();                                                    \
  if (dsn.empty()) {                                                                       \
    if (::db_utils::testing::InCI()) FAIL() << "QUORIN_TEST_MYSQL not set under CI";      \
    GTEST_SKIP() << "QUORIN_TEST_MYSQL not set: start scripts/test-services.sh";          \
  }

}  // namespace db_utils::testing
