/*
 * Covers Time and Zone as values: building from calendar readings and Unix counts, arithmetic,
 * rounding, local time with daylight saving, and printing. Tests that depend on local time set TZ
 * through a ScopedTZ before they read it. EXPECT_EQ on two times compares seconds, nanoseconds and
 * zone, while Equal looks at the instant alone, and several tests rest on that difference.
 */
#include "corekit/time.h"

#include <gtest/gtest.h>

#include <limits>

#include "corekit/format.h"
#include "corekit/test_zone.h"

namespace corekit {
namespace {

// POSIX rules need no zone files: UTC+8 without DST, and US Eastern.
constexpr const char* kChina = "CST-8";
// The number in a POSIX TZ rule counts hours west, so "CST-8" lies east of UTC and "EST5" west.
// Daylight time here runs from the second Sunday of March to the first Sunday of November,
// changing at 02:00.
constexpr const char* kEastern = "EST5EDT,M3.2.0,M11.1.0";

// Takes all six fields from one reading in the time's own zone, and uses EXPECT so that a failure
// shows every field that differs.
void ExpectFields(const Time& t, int y, int mo, int d, int h, int mi, int s) {
  const CivilFields f = t.Fields();
  EXPECT_EQ(f.year, y);
  EXPECT_EQ(f.month, mo);
  EXPECT_EQ(f.day, d);
  EXPECT_EQ(f.hour, h);
  EXPECT_EQ(f.minute, mi);
  EXPECT_EQ(f.second, s);
}

TEST(TimeTest, PackageValues) {
  ScopedTZ tz(kChina);
  EXPECT_TRUE(ZeroTime.IsZero());
  EXPECT_TRUE(Time().IsZero());
  EXPECT_EQ(ZeroTime, Time());
  ExpectFields(ZeroTime, 1, 1, 1, 0, 0, 0);
  EXPECT_TRUE(ZeroTime.Location().IsUTC());

  // The local twin is the same instant, so also zero, but not equal.
  EXPECT_TRUE(LocalZeroTime.IsZero());
  EXPECT_TRUE(LocalZeroTime.Equal(ZeroTime));
  EXPECT_NE(LocalZeroTime, ZeroTime);
  // A local Zone stores no offset, only its kind, so this constant is read by the TZ set above,
  // even though it was not built for it.
  ExpectFields(LocalZeroTime, 1, 1, 1, 8, 0, 0);

  ExpectFields(ClockOrigin, 0, 1, 1, 0, 0, 0);
  // 366 days are about 3.2e16 ns, well within a Duration, so the difference is exact and not held
  // at a limit.
  EXPECT_EQ(ClockOrigin.Sub(ZeroTime), -366 * 24 * Hour);  // year 0 is a leap year

  EXPECT_EQ(UnixZeroTime.Unix(), 0);
  EXPECT_TRUE(UnixZeroTime.Location().IsLocal());
  ExpectFields(UnixZeroTime, 1970, 1, 1, 8, 0, 0);
  EXPECT_EQ(ZeroDuration, 0);
}

TEST(TimeTest, DateAndFieldsInEveryZoneKind) {
  ScopedTZ tz(kChina);
  struct Case {
    const char* name;
    Zone zone;
    // The reading 07:08:09 taken as UTC is 1709622489; a zone east of UTC reaches it earlier, so
    // its offset is subtracted.
    int64_t unix;
  } cases[] = {
      {"utc", Zone::UTC(), 1709622489},
      {"local", Zone::Local(), 1709622489 - 8 * 3600},
      {"fixed", Zone::Fixed("IST", 5 * 3600 + 1800), 1709622489 - 5 * 3600 - 1800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Time t = Time::Date(2024, 3, 5, 7, 8, 9, 500000000, c.zone);
    EXPECT_EQ(t.Unix(), c.unix);
    EXPECT_EQ(t.Nanosecond(), 500000000);
    EXPECT_EQ(t.Location(), c.zone);
    ExpectFields(t, 2024, 3, 5, 7, 8, 9);
    EXPECT_EQ(t.Weekday(), 2);  // Tuesday
    // 31 + 29 + 5, with February of a leap year.
    EXPECT_EQ(t.YearDay(), 65);
  }
}

TEST(TimeTest, CalendarEdges) {
  const Time end = Time::Date(2024, 12, 31, 23, 59, 59, 0, Zone::UTC());
  EXPECT_EQ(end.YearDay(), 366);
  EXPECT_EQ(end.Weekday(), 2);
  ExpectFields(Time::Date(9999, 12, 31, 23, 59, 59, 0, Zone::UTC()), 9999, 12, 31, 23, 59, 59);
  ExpectFields(Time::Date(0, 2, 29, 12, 0, 0, 0, Zone::UTC()), 0, 2, 29, 12, 0, 0);
  // Fields out of range carry over.
  ExpectFields(Time::Date(2023, 13, 1, 0, 0, 0, 0, Zone::UTC()), 2024, 1, 1, 0, 0, 0);
  // Day 0 of March is the last day of February, the 29th in a leap year.
  ExpectFields(Time::Date(2024, 3, 0, 0, 0, 0, 0, Zone::UTC()), 2024, 2, 29, 0, 0, 0);
  // One second below zero borrows through minute, hour, day, month and year.
  ExpectFields(Time::Date(2024, 1, 1, 0, 0, -1, 0, Zone::UTC()), 2023, 12, 31, 23, 59, 59);
  ExpectFields(Time::Date(2024, 1, 31, 25, 0, 0, 0, Zone::UTC()), 2024, 2, 1, 1, 0, 0);
  // One month on gives 31 February, which does not exist; with 29 days in that month, the two left
  // over make 2 March.
  const Time t = Time::Date(2024, 1, 31, 0, 0, 0, 0, Zone::UTC()).AddDate(0, 1, 0);
  ExpectFields(t, 2024, 3, 2, 0, 0, 0);
  EXPECT_TRUE(IsLeapYear(2000));
  // Divisible by 100 but not by 400.
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_EQ(DaysInMonth(2023, 2), 28);
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(2024, 13), 0);
}

TEST(TimeTest, LocalTimeFollowsDaylightSaving) {
  ScopedTZ tz(kEastern);
  const Time summer = Time::Date(2024, 7, 1, 12, 0, 0, 0, Zone::Local());
  EXPECT_EQ(summer.Offset(), -4 * 3600);
  EXPECT_EQ(summer.ZoneName(), "EDT");
  // Noon at four hours west of UTC is 16:00 UTC.
  EXPECT_EQ(summer.UTC().Hour(), 16);
  const Time winter = Time::Date(2024, 1, 1, 12, 0, 0, 0, Zone::Local());
  EXPECT_EQ(winter.Offset(), -5 * 3600);
  EXPECT_EQ(winter.ZoneName(), "EST");
  // Readings just around the spring change map to one of the two offsets
  // and read back the same wall clock when they exist.
  const Time before = Time::Date(2024, 3, 10, 1, 59, 59, 0, Zone::Local());
  ExpectFields(before, 2024, 3, 10, 1, 59, 59);
  const Time after = Time::Date(2024, 3, 10, 3, 0, 0, 0, Zone::Local());
  ExpectFields(after, 2024, 3, 10, 3, 0, 0);
  // The clock jumps from 02:00 to 03:00: 01:59:59 EST is 06:59:59 UTC and 03:00:00 EDT is 07:00:00
  // UTC, so the readings lie an hour apart but the instants only a second.
  EXPECT_EQ(after.Sub(before), Second);
}

TEST(TimeTest, UnixConversions) {
  ScopedTZ tz(kChina);
  const Time t = Time::FromUnix(1709622489, 123456789);
  EXPECT_TRUE(t.Location().IsLocal());
  EXPECT_EQ(t.UnixMilli(), 1709622489123);
  EXPECT_EQ(t.UnixMicro(), 1709622489123456);
  EXPECT_EQ(t.UnixNano(), 1709622489123456789);
  // Holds under == too, because both values are in the local zone.
  EXPECT_EQ(Time::FromUnixNano(t.UnixNano()), t);
  // Negative parts borrow from the seconds.
  const Time before = Time::FromUnixMilli(-1);
  // -1 ms is stored as second -1 plus 999000000 ns, which keeps the nanoseconds within 0 to
  // 999999999.
  EXPECT_EQ(before.Unix(), -1);
  EXPECT_EQ(before.Nanosecond(), 999000000);
  EXPECT_EQ(Time::FromUnix(10, -1).Unix(), 9);
}

TEST(TimeTest, ArithmeticAndComparison) {
  const Time a = Time::Date(2024, 3, 5, 23, 59, 59, 900000000, Zone::UTC());
  // 0.9 s + 0.2 s is 1.1 s: the nanoseconds carry into the seconds, and the extra second crosses
  // midnight.
  const Time b = a.Add(200 * Millisecond);
  ExpectFields(b, 2024, 3, 6, 0, 0, 0);
  EXPECT_EQ(b.Nanosecond(), 100000000);
  EXPECT_EQ(b.Sub(a), 200 * Millisecond);
  EXPECT_EQ(a.Sub(b), -200 * Millisecond);
  EXPECT_EQ(b.Add(-200 * Millisecond), a);
  EXPECT_TRUE(a.Before(b));
  EXPECT_TRUE(b.After(a));
  EXPECT_EQ(a.Compare(a), 0);

  // The same instant in another zone is Equal but not ==.
  const Time fixed = a.In(Zone::Fixed("X", 3600));
  EXPECT_TRUE(fixed.Equal(a));
  EXPECT_NE(fixed, a);
  EXPECT_EQ(fixed.In(Zone::UTC()), a);
  // The name is part of a fixed zone's identity, even when the offsets agree.
  EXPECT_NE(Zone::Fixed("X", 3600), Zone::Fixed("Y", 3600));
  EXPECT_EQ(Zone::Fixed("X", 3600), Zone::Fixed("X", 3600));

  // Differences beyond the duration range are held at its limits.
  const Time far = Time::Date(9999, 1, 1, 0, 0, 0, 0, Zone::UTC());
  // Nearly 10000 years, while a Duration of nanoseconds reaches about 292.
  EXPECT_EQ(far.Sub(ZeroTime), std::numeric_limits<Duration>::max());
  EXPECT_EQ(ZeroTime.Sub(far), std::numeric_limits<Duration>::min());
}

TEST(TimeTest, TruncateAndRoundCountFromTheZeroTime) {
  const Time t = Time::Date(2024, 3, 5, 7, 44, 30, 500000000, Zone::UTC());
  ExpectFields(t.Truncate(15 * Minute), 2024, 3, 5, 7, 30, 0);
  EXPECT_EQ(t.Truncate(Second).Nanosecond(), 0);
  // 30.5 s is past half a minute, so 07:44 goes up to 07:45; below, 44 minutes is past half an
  // hour, so the hour goes up to 8.
  ExpectFields(t.Round(Minute), 2024, 3, 5, 7, 45, 0);
  ExpectFields(t.Round(Hour), 2024, 3, 5, 8, 0, 0);
  EXPECT_EQ(t.Truncate(0), t);
  // Before the zero time the remainder is still taken downwards.
  ExpectFields(ClockOrigin.Add(90 * Minute).Truncate(Hour), 0, 1, 1, 1, 0, 0);
}

TEST(TimeTest, StringAndValuePrinter) {
  ScopedTZ tz(kChina);
  // Must come before the Sprintf calls, since it is what makes %v and %s print a Time through
  // String().
  RegisterTimePrinter();
  struct Case {
    Time t;
    const char* text;
  } cases[] = {
      {ZeroTime, "0001-01-01 00:00:00 +0000 UTC"},
      {Time::Date(2024, 3, 5, 7, 8, 9, 500000000, Zone::Local()),
       "2024-03-05 07:08:09.5 +0800 CST"},
      {Time::Date(2024, 3, 5, 7, 8, 9, 1, Zone::UTC()), "2024-03-05 07:08:09.000000001 +0000 UTC"},
      {Time::Date(2024, 3, 5, 7, 8, 9, 0, Zone::Fixed("", -(3 * 3600 + 1800))),
       "2024-03-05 07:08:09 -0330 -0330"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.t.String(), c.text);
    EXPECT_EQ(Sprintf("%v", c.t), c.text);
  }
  EXPECT_EQ(Sprintf("[%s]", ZeroTime), "[0001-01-01 00:00:00 +0000 UTC]");
  EXPECT_EQ(Zone::Local().String(), "Local");
  // Cut after 13 bytes, the room a Zone has for its name.
  EXPECT_EQ(Zone::Fixed("a-very-long-zone-name", 0).String(), "a-very-long-z");
}

}  // namespace
}  // namespace corekit
