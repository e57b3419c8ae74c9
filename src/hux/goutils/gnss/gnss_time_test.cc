#include "hux/goutils/gnss/gnss_time.h"

#include <gtest/gtest.h>

#include "corekit/clock.h"

namespace gnss {
namespace {

using corekit::Time;
using corekit::Zone;

Time Utc(int y, int mo, int d, int h, int mi, int s, int64_t ns = 0) {
  return Time::Date(y, mo, d, h, mi, s, ns, Zone::UTC());
}

TEST(GnssTime, WeekAndSecondsOfWeek) {
  GpsWeekSow w = ToGPSTime(Utc(1980, 1, 13, 0, 0, 1));
  EXPECT_EQ(w.week, 1);
  EXPECT_DOUBLE_EQ(w.sow, 1);
  w = DecodeGpsTime(Utc(2024, 1, 10, 12, 0, 0, 500000000));
  EXPECT_EQ(w.week, 2296);
  EXPECT_DOUBLE_EQ(w.sow, 3 * 86400 + 12 * 3600 + 0.5);
  // Before the origin the week is negative and the seconds stay positive.
  w = DecodeGpsTime(Utc(1980, 1, 5, 0, 0, 0));
  EXPECT_EQ(w.week, -1);
  EXPECT_DOUBLE_EQ(w.sow, 6 * 86400);
  EXPECT_DOUBLE_EQ(Time2GpsT(Utc(1980, 1, 13, 0, 0, 1)), 1);
  EXPECT_DOUBLE_EQ(Time2GpsT(Utc(1980, 1, 5, 0, 0, 0)), -86400);
}

TEST(GnssTime, ClockReadsTakeNowAndLeapSeconds) {
  corekit::ScopedTestClock clock(Utc(2024, 1, 10, 12, 0, 0));
  GpsWeekSow w = ToGPSTime(Time());
  EXPECT_EQ(w.week, 2296);
  EXPECT_DOUBLE_EQ(w.sow, 3 * 86400 + 12 * 3600);  // no leap seconds added
  EXPECT_TRUE(GetNowGPST().Equal(Utc(2024, 1, 10, 12, 0, 18)));
  EXPECT_DOUBLE_EQ(RTKGPSDelaySecs(Utc(2024, 1, 10, 12, 0, 10)), 8);
  EXPECT_EQ(RTKGPSDelaySecs(Time()), 9999);
}

TEST(GnssTime, WeekSecondsRoundToTheMillisecond) {
  EXPECT_TRUE(WeekSOWToTime(2000, 0.0004).Equal(TOW2TimeEx(2000, 0)));
  EXPECT_TRUE(WeekSOWToTime(2000, 0.0005).Equal(TOW2TimeEx(2000, 1)));
  EXPECT_TRUE(TOW2TimeEx(0, 0).Equal(GpsOrigin));
  EXPECT_TRUE(GpsOrigin.Equal(Utc(1980, 1, 6, 0, 0, 0)));
}

TEST(GnssTime, TimeOfWeekNearestTheReference) {
  EXPECT_TRUE(TOW2Time(Utc(2024, 1, 6, 23, 59, 50), 5000).Equal(Utc(2024, 1, 7, 0, 0, 5)));
  EXPECT_TRUE(TOW2Time(Utc(2024, 1, 7, 0, 0, 5), WeekMs - 5000).Equal(Utc(2024, 1, 6, 23, 59, 55)));
  // Exactly half a week either way keeps the reference's week.
  const Time sunday = Utc(2024, 1, 7, 0, 0, 0);
  EXPECT_TRUE(TOW2Time(sunday.Add(HalfWeekMs * corekit::Millisecond), 0).Equal(sunday));
  EXPECT_TRUE(TOW2Time(sunday, HalfWeekMs).Equal(sunday.Add(HalfWeekMs * corekit::Millisecond)));
  // A zone on the reference plays no part.
  const Time ref = Utc(2024, 1, 6, 23, 59, 50);
  EXPECT_TRUE(TOW2Time(ref.In(Zone::Fixed("CST", 8 * 3600)), 5000).Equal(TOW2Time(ref, 5000)));
  EXPECT_TRUE(TOW2Time(ref, 5000).Location().IsUTC());
}

TEST(GnssTime, GlonassTimeOfDayNearestTheReference) {
  const Time ref = Utc(2024, 1, 10, 20, 59, 0);
  EXPECT_TRUE(GloTOD2Time(ref, 60000).Equal(Utc(2024, 1, 10, 21, 1, 18)));
  EXPECT_TRUE(GloTOD2Time(ref, (23 * 3600 + 59 * 60) * 1000).Equal(Utc(2024, 1, 10, 20, 59, 18)));
  // Twelve hours past the reference's Moscow time of day goes to the day before.
  EXPECT_TRUE(GloTOD2Time(Utc(2024, 1, 10, 6, 0, 18), 22 * 3600 * 1000).Equal(Utc(2024, 1, 9, 19, 0, 18)));
}

TEST(GnssTime, GlonassDayBeforeTheReferenceWeekIsExact) {
  // The reference is Moscow midnight starting a GPS week (plus a fraction):
  // a time of day late on the day before lands in the week before, to the
  // millisecond.
  struct Case {
    const char* name;
    Time ref;
    int64_t todMs;
    Time want;
  };
  const Case cases[] = {
      {"last minute of Saturday", Utc(2024, 1, 6, 21, 0, 18), (23 * 3600 + 59 * 60) * 1000, Utc(2024, 1, 6, 20, 59, 18)},
      {"last millisecond", Utc(2024, 1, 6, 21, 0, 18, 250000000), DayMs - 1, Utc(2024, 1, 6, 21, 0, 17, 999000000)},
      {"first second of Sunday", Utc(2024, 1, 6, 20, 59, 30), 1000, Utc(2024, 1, 6, 21, 0, 19)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(GloTOD2Time(c.ref, c.todMs).Equal(c.want)) << GloTOD2Time(c.ref, c.todMs).UnixMilli();
  }
}

}  // namespace
}  // namespace gnss
