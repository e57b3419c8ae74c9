#include "hux/goutils/utils/time_helpers.h"

#include <gtest/gtest.h>

#include "corekit/test_zone.h"

namespace utils {
namespace {

using corekit::Hour;
using corekit::Minute;
using corekit::Second;
using corekit::Time;
using corekit::Zone;

class TimeHelpersTest : public ::testing::Test {
 protected:
  corekit::ScopedTZ tz_{"CST-8"};
};

TEST_F(TimeHelpersTest, TextsAndTheirZeroRule) {
  const Time t = Time::Date(2024, 1, 2, 3, 4, 5, 500000000, Zone::Local());
  EXPECT_EQ(DateTimeString2(t), "2024-01-02 03:04:05");
  EXPECT_EQ(DateTimeString3(t), "2024-01-02 03:04:05.5");
  EXPECT_EQ(DateTimeString3(t.Add(-500 * corekit::Millisecond)), "2024-01-02 03:04:05");
  EXPECT_EQ(DateTimeString3(t.Add(-499 * corekit::Millisecond)), "2024-01-02 03:04:05.001");
  EXPECT_EQ(DateString(t), "2024-01-02");
  EXPECT_EQ(DateTimeStringForShortShow(t), "0102 03:04:05");
  // A zero time in any zone writes nothing.
  for (const Time& zero : {ZeroTime, LocalZeroTime, ZeroTime.In(Zone::Fixed("X", 60))}) {
    EXPECT_EQ(DateTimeString2(zero), "");
    EXPECT_EQ(DateTimeString3(zero), "");
    EXPECT_EQ(DateTimeStringForShortShow(zero), "");
  }
  EXPECT_EQ(DateString(ZeroTime), "0001-01-01");
}

TEST_F(TimeHelpersTest, NowTextsReadTheTestClock) {
  corekit::ScopedTestClock clock(Time::Date(2024, 3, 5, 7, 8, 9, 120000000, Zone::Local()));
  EXPECT_EQ(NowString(), "2024-03-05 07:08:09");
  EXPECT_EQ(NowStringEx(), "2024-03-05 07:08:09.12");
  EXPECT_EQ(NowIDString(), "240305070809");
  EXPECT_TRUE(Now().Location().IsLocal());
}

TEST_F(TimeHelpersTest, ParseTimeFmtExamples) {
  const Time t = Time::Date(2024, 3, 5, 7, 50, 0, 0, Zone::Local());
  EXPECT_EQ(ParseTimeFmt("log/$yyyy$$mm$$dd$_#hh#.txt", t), "log/20240305_07.txt");
  EXPECT_EQ(ParseTimeFmt("$qu$", t), "45");
}

TEST_F(TimeHelpersTest, TryStrToTimeInTheGivenZone) {
  const Time want = Time::Date(2024, 3, 5, 7, 8, 9, 0, Zone::Local());
  for (const char* text : {"2024-03-05 07:08:09", "2024/03/05 07:08:09", "2024-03-05/07:08:09"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(TryStrToTimeDefZero(text, Zone::Local()), want);
  }
  EXPECT_EQ(TryStrToTimeDefZero("20240305", Zone::Local()),
            Time::Date(2024, 3, 5, 0, 0, 0, 0, Zone::Local()));
  EXPECT_EQ(TryStrToTimeDefZero("7:08", Zone::Local()),
            Time::Date(0, 1, 1, 7, 8, 0, 0, Zone::Local()));
  EXPECT_EQ(TryStrToTimeDefZero("2024-13-05", Zone::Local()), ZeroTime);
  // The Z is a literal; the zone given applies.
  EXPECT_EQ(TryStrToTimeDefZero("2024-03-05T07:08:09Z", Zone::Local()), want);
}

TEST_F(TimeHelpersTest, DayBoundsKeepTheZone) {
  const Zone fixed = Zone::Fixed("X", -5 * 3600);
  const Time t = Time::Date(2024, 3, 5, 1, 2, 3, 456, fixed);
  EXPECT_EQ(StartOfADay(t), Time::Date(2024, 3, 5, 0, 0, 0, 0, fixed));
  EXPECT_EQ(EndOfADay(t), Time::Date(2024, 3, 5, 23, 59, 59, 0, fixed));
  // The zero time has no zone: UTC.
  EXPECT_EQ(StartOfADay(ZeroTime.Add(5 * Hour)), ZeroTime);
}

TEST_F(TimeHelpersTest, UnixZeroAndLocationCopy) {
  EXPECT_TRUE(TimeIsUnixZero(ZeroTime));
  EXPECT_TRUE(TimeIsUnixZero(UnixZeroTime));
  EXPECT_TRUE(TimeIsUnixZero(Time::FromUnix(0, 999999999)));
  EXPECT_TRUE(TimeIsUnixZero(Time::FromUnix(-100)));
  EXPECT_FALSE(TimeIsUnixZero(Time::FromUnix(1)));

  const Time t = Time::Date(2024, 3, 5, 7, 8, 9, 0, Zone::UTC());
  const Zone fixed = Zone::Fixed("X", 3600);
  struct Case {
    const char* name;
    Time ref;
    Zone want;
  } cases[] = {
      {"zero time itself", ZeroTime, Zone::Local()},
      {"zero time elsewhere", LocalZeroTime, Zone::UTC()},
      {"after 1970", Time::FromUnix(1000).In(fixed), fixed},
      {"unix zero itself", UnixZeroTime, Zone::Local()},
      {"unix zero elsewhere", UnixZeroTime.In(fixed), Zone::UTC()},
      {"before 1970", Time::FromUnix(-1000).In(fixed), Zone::UTC()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Time got = LocationCopy(t, c.ref);
    EXPECT_TRUE(got.Equal(t));
    EXPECT_EQ(got.Location(), c.want);
  }
  // The instant is kept even when it lies centuries from the reference.
  const Time far = Time::Date(9000, 1, 1, 0, 0, 0, 0, Zone::UTC());
  EXPECT_TRUE(LocationCopy(far, Time::FromUnix(1)).Equal(far));
}

TEST_F(TimeHelpersTest, FixintervalOffsetTimeAlignsToWholeSlots) {
  const Time t = Time::Date(2024, 3, 5, 10, 7, 23, 500, Zone::Local());
  EXPECT_EQ(FixintervalOffsetTime(t, 5 * Minute, 1), Time::Date(2024, 3, 5, 10, 10, 0, 0, Zone::Local()));
  EXPECT_EQ(FixintervalOffsetTime(t, 5 * Minute, 0), Time::Date(2024, 3, 5, 10, 5, 0, 0, Zone::Local()));
  EXPECT_EQ(FixintervalOffsetTime(t, Second, 1), Time::Date(2024, 3, 5, 10, 7, 24, 0, Zone::Local()));
  // Slots count from 1970 UTC, not from local midnight.
  EXPECT_EQ(FixintervalOffsetTime(t, 24 * Hour, 1), Time::Date(2024, 3, 6, 8, 0, 0, 0, Zone::Local()));
  // Under a second: whole seconds.
  EXPECT_EQ(FixintervalOffsetTime(t, 100 * corekit::Millisecond, 1),
            Time::Date(2024, 3, 5, 10, 7, 24, 0, Zone::Local()));
  const Zone fixed = Zone::Fixed("X", 3600);
  EXPECT_EQ(FixintervalOffsetTime(t.In(fixed), Minute, 1).Location(), fixed);
}

TEST(TimeCalendarTest, MonthsAndLeapYears) {
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_EQ(GetMonthDayN(2023, 2), 28);
  EXPECT_EQ(GetMonthDayN(2024, 2), 29);
  EXPECT_EQ(GetMonthDayN(2024, 4), 30);
  EXPECT_EQ(GetMonthDayN(2024, 12), 31);
  EXPECT_EQ(GetMonthDayN(2024, 0), 0);
  EXPECT_EQ(GetMonthDayN(2024, 13), 0);
  EXPECT_EQ(NextMonthYM(2024, 11), std::make_pair(2024, 12));
  EXPECT_EQ(NextMonthYM(2024, 12), std::make_pair(2025, 1));
}

TEST(TryStrToBoolTest, ExactSpellingsOnly) {
  EXPECT_TRUE(TryStrToBool("", true));
  EXPECT_FALSE(TryStrToBool("True", true));
  EXPECT_TRUE(TryStrToBool("是", false));
  EXPECT_TRUE(TryStrToBool("YES", false));
  EXPECT_FALSE(TryStrToBool(" 1", true));
}

}  // namespace
}  // namespace utils
