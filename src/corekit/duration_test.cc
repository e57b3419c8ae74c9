/*
 * Checks the three parsers with tables of texts and expected durations. The tables concentrate on
 * the borders: the largest and smallest Duration, texts one step past them, units that differ only
 * in case, and texts that look almost valid.
 */
#include "corekit/duration.h"

#include <gtest/gtest.h>

#include <limits>

namespace corekit {
namespace {

// The extreme rows spell out 2^63 - 1 and -2^63 nanoseconds. One nanosecond more on the positive
// side fails the standard form, and its length matches no clock form, so it gives 0. "25" has a
// clock length but is no hour, while "5" and "8:3" have neither a unit nor a clock length.
TEST(DurationTest, ParseDurationStandardAndClockForms) {
  struct Case {
    const char* text;
    Duration want;
  } cases[] = {
      {"1h30m", 90 * Minute},
      {"-1.5s", -1500 * Millisecond},
      {"+300ms", 300 * Millisecond},
      {"1.5h", 90 * Minute},
      {".5s", 500 * Millisecond},
      {"2us", 2 * Microsecond},
      {"3\xC2\xB5s", 3 * Microsecond},  // micro sign
      {"4\xCE\xBCs", 4 * Microsecond},  // Greek mu
      {"7ns", 7},
      {"0", 0},
      {"-0", 0},
      {"2562047h47m16.854775807s", std::numeric_limits<Duration>::max()},
      {"-2562047h47m16.854775808s", std::numeric_limits<Duration>::min()},
      {"2562047h47m16.854775808s", 0},  // overflow, and no clock form of that length
      // Clock forms: the time since midnight.
      {"12:30", 12 * Hour + 30 * Minute},
      {"08:30:15", 8 * Hour + 30 * Minute + 15 * Second},
      {"0930", 9 * Hour + 30 * Minute},
      {"9:30", 9 * Hour + 30 * Minute},
      {"08", 8 * Hour},
      {"25", 0},
      {"8:3", 0},
      {"abc", 0},
      {"1d", 0},
      {"", 0},
      {"5", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDuration(c.text), c.want);
  }
}

TEST(DurationTest, ParseStandardDurationTellsFailureFromZero) {
  // An optional compares equal to 0 only when it holds a value, so an empty result would fail
  // here.
  EXPECT_EQ(ParseStandardDuration("0"), 0);
  EXPECT_EQ(ParseStandardDuration("0s"), 0);
  EXPECT_EQ(ParseStandardDuration("1.5m"), 90 * Second);
  // The last text is exactly 2^63, which fits only with a minus sign. "12:30" is refused because
  // the clock forms belong to ParseDuration.
  for (const char* bad : {"", "-", "s", ".s", "1", "1x", "1h-2m", "12:30", "9223372036854775808ns"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseStandardDuration(bad).has_value());
  }
}

TEST(DurationTest, ParseDurationExUnits) {
  constexpr Duration kDay = 24 * Hour;
  // No readable row expects -7, so a fallback cannot be mistaken for a parsed value or for zero.
  constexpr Duration kDef = -7;
  struct Case {
    const char* text;
    Duration want;
  } cases[] = {
      {"1.5h", 5400 * Second},
      {"1.5 小时", 5400 * Second},
      {"10", 10 * Second},
      {"10s", 10 * Second},
      {"10S", 10 * Second},
      {"10秒", 10 * Second},
      {"250ms", 250 * Millisecond},
      {"250MS", 250 * Millisecond},
      {"250毫秒", 250 * Millisecond},
      {"1M", Minute},  // minutes, not months
      {"2分钟", 2 * Minute},
      {"2分", 2 * Minute},
      {"-2H", -2 * Hour},
      {"3时", 3 * Hour},
      {"1D", kDay},
      {"2day", 2 * kDay},
      {"2DAY", 2 * kDay},
      {"1天", kDay},
      {"1w", 7 * kDay},
      {"1Week", 7 * kDay},
      {"1周", 7 * kDay},
      {"2个月", 60 * kDay},
      {"1month", 30 * kDay},
      {"1月", 30 * kDay},
      {"1y", 366 * kDay},
      {"1年", 366 * kDay},
      {"0.5d", 12 * Hour},
      {"3days", kDef},
      {"1Ms", kDef},
      {"x", kDef},
      {"1e3s", kDef},
      {"1.2.3s", kDef},
      {"", kDef},
      // Out-of-range products are held at the limits.
      {"1e300", kDef},
      {"99999999999999999999y", std::numeric_limits<Duration>::max()},
      {"-99999999999999999999y", std::numeric_limits<Duration>::min()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The two rows ending in "y" come to about 3e36 ns in size, far past the limit near 9.2e18,
    // and are clamped instead of falling back to the default.
    EXPECT_EQ(ParseDurationEx(c.text, kDef), c.want);
  }
}

}  // namespace
}  // namespace corekit
