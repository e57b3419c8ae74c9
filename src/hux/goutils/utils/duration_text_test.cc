/*
 * Pins the accepted texts and exact outputs of the duration helpers, mostly through tables of
 * input and expected value. SCOPED_TRACE names the failing row, since the loops share one check.
 * The edge rows cover zero, fractions, negative values, wrapping counts and both ends of the
 * Duration range.
 */
#include "hux/goutils/utils/duration_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace utils {
namespace {

using corekit::Duration;
using corekit::Hour;
using corekit::Microsecond;
using corekit::Millisecond;
using corekit::Minute;
using corekit::Second;

constexpr Duration kDay = 24 * Hour;

TEST(DurationTextTest, ParseDurationExamples) {
  EXPECT_EQ(ParseDuration("1h30m"), 90 * Minute);
  EXPECT_EQ(ParseDuration("08:30"), 8 * Hour + 30 * Minute);
  EXPECT_EQ(ParseDuration("0830"), 8 * Hour + 30 * Minute);
  EXPECT_EQ(ParseDuration("9:30"), 9 * Hour + 30 * Minute);
  EXPECT_EQ(ParseDuration("08"), 8 * Hour);
  // The hour may have one digit, as in "9:30" above, but a one-digit minute does not fit and gives
  // 0.
  EXPECT_EQ(ParseDuration("8:3"), 0);
  EXPECT_EQ(ParseDuration("abc"), 0);
}

// The toolkit's month is 31 days; the core's ParseDurationEx counts 30.
TEST(DurationTextTest, ParseDuraStrChineseUnits) {
  struct Case {
    const char* text;
    Duration want;
  } cases[] = {
      {"3天", 3 * kDay},
      {"3 天", 3 * kDay},
      {"天", kDay},
      {"1.5天", kDay},
      {"-2时", -2 * Hour},
      {"2 分钟", 2 * Minute},
      {"5小时", 5 * Hour},
      {"1年", 366 * kDay},
      {"1个月", 31 * kDay},
      {"1月", 31 * kDay},
      {"30秒", 30 * Second},
      {"+4秒", 4 * Second},
      // The first unit in the fixed order wins, wherever it stands.
      {"2时分", 2 * Hour},
      {"2年月", 62 * kDay},
      {"42", 0},
      {"2h", 0},
      {"", 0},
  };
  // The rows "天" and "1.5天" both give one day, because the number falls back to 1 when it is
  // missing or not whole. "2年月" gives 62 days because 月 is tested before 年.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDuraStr(c.text), c.want);
  }
  // Too large counts wrap rather than fail.
  EXPECT_EQ(ParseDuraStr("9223372036854775807秒"), static_cast<Duration>(-Second));
}

TEST(DurationTextTest, DurationStrTexts) {
  struct Case {
    Duration d;
    const char* want;
  } cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {999, "999ns"},
      {12 * Microsecond, "12\xC2\xB5s"},
      {1500, "1.5\xC2\xB5s"},
      {1500 * Microsecond, "1.5ms"},
      {Millisecond + 1, "1.000001ms"},
      {-1500 * Millisecond, "-1s"},
      {Second, "1s"},
      {61 * Second, "1m1s"},
      {90 * Second + 500 * Millisecond, "1m30s"},
      {Hour, "1h0m0s"},
      {100000 * Second, "27h46m40s"},
      {std::numeric_limits<Duration>::max(), "2562047h47m16s"},
      {std::numeric_limits<Duration>::min(), "-2562047h47m16s"},
  };
  // The largest value holds 9223372036 whole seconds, which is 2562047 hours, 47 minutes and 16
  // seconds. The smallest differs by one nanosecond in magnitude, which the dropped fraction
  // hides, so only the sign changes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(DurationStr(c.d), c.want);
  }
}

TEST(DurationTextTest, HumanTimeStrTexts) {
  EXPECT_EQ(HumanTimeStr(0), "0秒");
  EXPECT_EQ(HumanTimeStr(59), "59秒");
  EXPECT_EQ(HumanTimeStr(86400), "1天");
  EXPECT_EQ(HumanTimeStr(3600), "1时");
  EXPECT_EQ(HumanTimeStr(86400 + 3600 + 60 + 1), "1天 1时 1分 1秒");
  EXPECT_EQ(HumanTimeStr(2 * 86400 + 5), "2天 5秒");
  EXPECT_EQ(HumanTimeStr(-5), "");
  // 90.999 seconds are cut to 90, not rounded up to 91.
  EXPECT_EQ(HumanDuration(90 * Second + 999 * Millisecond), "1分 30秒");
  // Division by a second gives 0 here, so this takes the zero branch and yields "0秒" rather than
  // the empty text of a negative count.
  EXPECT_EQ(HumanDuration(-999 * Millisecond), "0秒");
}

}  // namespace
}  // namespace utils
