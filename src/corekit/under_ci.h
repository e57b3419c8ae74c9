// Tests only: the one rule for "this run is under CI", the rule of
// scripts/test-services.sh. Under CI the test services run and the test
// data is in place, so a missing one fails the test: a skipped test would
// pass the run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace corekit::testing {

// CI set, and neither empty nor "false" nor "0".
inline bool UnderCI() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != 0 && std::string(ci) != "false" && std::string(ci) != "0";
}

// The value of the environment variable name, or "" when unset.
inline std::string TestEnv(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

}  // namespace corekit::testing

// Declares `const std::string var` from the environment variable name (a
// test service's address or the test data dir); when it is empty the
// test fails under CI and is skipped otherwise, the skip said on standard
// error too.
#define QUORIN_TEST_ENV_OR_SKIP(var, name)                                                          \
  const std::string var = ::corekit::testing::TestEnv(name);                                       \
  if (var.empty() && ::corekit::testing::UnderCI()) FAIL() << name " is not set under CI";         \
  if (var.empty()) {                                                                               \
    std::fprintf(stderr, "*** SKIPPED: " name " is not set (scripts/test-services.sh start) ***\n"); \
    GTEST_SKIP() << name " is not set (scripts/test-services.sh start)";                           \
  }
