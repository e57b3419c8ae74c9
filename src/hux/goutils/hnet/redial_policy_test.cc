#include "hux/goutils/hnet/redial_policy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hux/goutils/utils/logger_testing.h"

namespace hnet {
namespace {

constexpr corekit::Duration S = corekit::Second;

// One step of a client's life: a connection that lived `lived` before it
// ended (negative: a failed dial), and the range its pause must fall in.
struct Step {
  corekit::Duration lived;
  corekit::Duration least, most;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

TEST(RedialPolicy, PausesGrowWithJitterAndStartOverAfterASettledConnection) {
  const Case cases[] = {
      {"refused dials double up to the cap",
       {{-1, S / 2, S}, {-1, S, 2 * S}, {-1, 2 * S, 4 * S}, {-1, 4 * S, 8 * S}, {-1, 8 * S, 16 * S},
        {-1, 15 * S, 30 * S}, {-1, 15 * S, 30 * S}}},
      {"a peer that accepts and drops grows as refusals do",
       {{0, S / 2, S}, {0, S, 2 * S}, {S, 2 * S, 4 * S}, {29 * S, 4 * S, 8 * S}}},
      {"a connection that lived the settled time starts over",
       {{-1, S / 2, S}, {-1, S, 2 * S}, {-1, 2 * S, 4 * S}, {30 * S, S / 2, S}, {-1, S, 2 * S}}},
  };
  for (const Case& c : cases) {
    corekit::ScopedTestClock clock;
    RedialPolicy p("", "t");
    for (size_t i = 0; i < c.steps.size(); i++) {
      const Step& s = c.steps[i];
      if (s.lived >= 0) {
        p.Connected();
        clock.Advance(s.lived);
      }
      const corekit::Duration d = p.Next();
      EXPECT_GE(d, s.least) << c.name << " step " << i;
      EXPECT_LE(d, s.most) << c.name << " step " << i;
    }
  }
}

TEST(RedialPolicy, PausesAreSpreadNotInStep) {
  std::vector<corekit::Duration> seen;
  for (int i = 0; i < 50; i++) {
    RedialPolicy p("", "t");
    seen.push_back(p.Next());
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_LT(seen.front(), seen.back());
}

TEST(RedialPolicy, EachCauseIsLoggedOnceAMinute) {
  corekit::ScopedTestClock clock;
  utils::testing::ScopedCaptureLogger capture;
  RedialPolicy p("net", "tcp 127.0.0.1:1");
  for (int i = 0; i < 100; i++) p.Failed("refused", "dial: connection refused");
  p.Failed("closed", "peer closed");
  clock.Advance(corekit::Minute);
  p.Failed("refused", "dial: connection refused");
  EXPECT_EQ(capture.logger->Lines(),
            (std::vector<std::string>{"net|6|[tcp 127.0.0.1:1]dial: connection refused(次数:1)",
                                      "net|6|[tcp 127.0.0.1:1]peer closed(次数:1)",
                                      "net|6|[tcp 127.0.0.1:1]dial: connection refused(次数:100)"}));
  EXPECT_EQ(p.Tally().Count(), 102);
}

}  // namespace
}  // namespace hnet
