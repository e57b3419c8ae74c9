/*
 * Runs UnderCI over a table of CI values and then restores the environment variable, since the
 * whole test process shares it.
 */
#include "corekit/under_ci.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The rule of scripts/test-services.sh: set, and not empty, "false" or "0".
TEST(UnderCI, FollowsTheRuleOfTheTestServicesScript) {
  // Stays empty when CI was unset, so the end of the test can tell unset from set to "".
  std::optional<std::string> old;
  if (const char* v = std::getenv("CI")) old = v;
  const struct {
    const char* value;
    bool under;
  } cases[] = {{nullptr, false}, {"", false}, {"false", false}, {"0", false},
               {"true", true},   {"1", true}, {"yes", true},    {"FALSE", true}};
  for (const auto& c : cases) {
    if (c.value) {
      ::setenv("CI", c.value, 1);
    } else {
      ::unsetenv("CI");
    }
    EXPECT_EQ(corekit::testing::UnderCI(), c.under) << (c.value ? c.value : "(unset)");
  }
  if (old) {
    ::setenv("CI", old->c_str(), 1);
  } else {
    ::unsetenv("CI");
  }
}

}  // namespace
