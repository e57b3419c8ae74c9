/*
 * Drives the tally with a test clock and a capturing logger, so that the one-minute limit can be
 * checked without waiting. The tests cover the lines Note writes, the counts Due hands back, and a
 * long run of distinct causes.
 */
#include "hux/goutils/utils/failure_tally.h"

#include <gtest/gtest.h>

#include "hux/goutils/utils/logger_testing.h"

namespace utils {
namespace {

TEST(FailureTally, EachCauseIsLoggedOnceAMinuteWithItsCountSinceTheLastLine) {
  corekit::ScopedTestClock clock;
  testing::ScopedCaptureLogger capture;
  FailureTally t("mqtt", "sp.mqttv3 127.0.0.1:1");
  for (int i = 0; i < 5; i++) t.Note("refused", "连接失败:refused");
  t.Note("dropped", "投递队列已满, 丢弃消息", 1000);
  // One second short of the limit, so the next failure is counted but not logged.
  clock.Advance(corekit::Minute - corekit::Second);
  t.Note("refused", "连接失败:refused");
  EXPECT_EQ(capture.logger->Lines(),
            (std::vector<std::string>{"mqtt|6|[sp.mqttv3 127.0.0.1:1]连接失败:refused(次数:1)",
                                      "mqtt|6|[sp.mqttv3 127.0.0.1:1]投递队列已满, 丢弃消息(次数:1000)"}));
  clock.Advance(corekit::Second);
  t.Note("refused", "连接失败:again");
  // The 6 is made up of four held back in the loop, one at 59 seconds and this one; the first was
  // reported in its own line. The limit goes by cause, so the changed text does not matter.
  EXPECT_EQ(capture.logger->Lines().back(), "mqtt|6|[sp.mqttv3 127.0.0.1:1]连接失败:again(次数:6)");
  EXPECT_EQ(capture.logger->Lines().size(), 3u);
  EXPECT_EQ(t.Count(), 1007);
  EXPECT_TRUE(t.Last().ends_with("]连接失败:again")) << t.Last();
}

TEST(FailureTally, DueLeavesTheLineToTheCaller) {
  corekit::ScopedTestClock clock;
  testing::ScopedCaptureLogger capture;
  FailureTally t("front", "f");
  EXPECT_EQ(t.Due("listen", "a"), 1);
  EXPECT_EQ(t.Due("listen", "b", 3), 0);
  clock.Advance(corekit::Minute);
  // The three held back under "b" plus this one; the first was already handed out.
  EXPECT_EQ(t.Due("listen", "c"), 4);
  EXPECT_TRUE(capture.logger->Lines().empty());
  EXPECT_EQ(t.Count(), 5);
  EXPECT_TRUE(t.Last().ends_with("]c")) << t.Last();
}

TEST(FailureTally, ManyDistinctCausesStayBounded) {
  corekit::ScopedTestClock clock;
  testing::ScopedCaptureLogger capture;
  FailureTally t("kafka", "k");
  for (int i = 0; i < 1000; i++) {
    t.Note("cause" + std::to_string(i), "x");
    // Each step makes the earlier causes old enough to be forgotten when the map is full and a new
    // one arrives.
    clock.Advance(corekit::Minute);
  }
  // Each is logged at its first occurrence; a cause seen again is still known.
  EXPECT_EQ(capture.logger->Lines().size(), 1000u);
  // A minute has passed since this cause was logged, so it is due again and adds one line.
  t.Note("cause999", "x");
  EXPECT_EQ(capture.logger->Lines().size(), 1001u);
  EXPECT_EQ(t.Count(), 1001);
}

}  // namespace
}  // namespace utils
