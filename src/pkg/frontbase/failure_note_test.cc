#include "pkg/frontbase/failure_note.h"

#include <gtest/gtest.h>

namespace frontbase {
namespace {

TEST(FailureNote, EachCauseIsLetThroughOnceAMinute) {
  corekit::ScopedTestClock clock;
  FailureNote n;
  EXPECT_EQ(n.Last(), "");
  struct Step {
    corekit::Duration advance;
    const char* cause;
    bool logged;
  } steps[] = {
      {0, "listen", true},
      {0, "listen", false},
      {0, "auth", true},
      {59 * corekit::Second, "listen", false},
      {corekit::Second, "listen", true},
      {0, "auth", true},
      {0, "auth", false},
  };
  for (const auto& s : steps) {
    clock.Advance(s.advance);
    EXPECT_EQ(n.Note(s.cause, std::string(s.cause) + " failed"), s.logged) << s.cause;
    EXPECT_TRUE(n.Last().ends_with(std::string("]") + s.cause + " failed")) << n.Last();
  }
}

}  // namespace
}  // namespace frontbase
