/*
 * Pins the layout rules with literal texts: one test writes known times, a table reads texts that
 * must or must not match, and the last test covers the zone and the default. Parsed times are
 * compared with ==, so a result in the wrong zone fails even when the instant is right.
 */
#include "corekit/time_layout.h"

#include <gtest/gtest.h>

namespace corekit {
namespace {

TEST(TimeLayoutTest, FormatWritesEveryField) {
  const Time t = Time::Date(2024, 3, 5, 7, 8, 9, 120000000, Zone::Fixed("X", 3600));
  EXPECT_EQ(FormatTime(t, "yyyy-mm-dd hh:mi:ss.fff"), "2024-03-05 07:08:09.12");
  // Without separators the fields still stay apart, since month is "mm" and minute is "mi".
  EXPECT_EQ(FormatTime(t, "yymmddhhmiss"), "240305070809");
  EXPECT_EQ(FormatTime(t, "dd/mm/yyyy,fff"), "05/03/2024,12");
  // No fraction and no point for whole milliseconds of zero.
  EXPECT_EQ(FormatTime(t.Truncate(Second), "ss.fff"), "09");
  // Leaves 1 ns of the 120000000, which is nonzero but still 0 ms, so the point is dropped as
  // well.
  EXPECT_EQ(FormatTime(t.Add(-119999999), "ss.fff"), "09");
  EXPECT_EQ(FormatTime(ClockOrigin, "yyyy"), "0000");
}

TEST(TimeLayoutTest, ParseRules) {
  struct Case {
    const char* layout;
    const char* text;
    bool ok;
    // Cases that must fail leave these out; the loop moves on before reading them. A clock reading
    // alone expects 0, 1, 1 as its date.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, nsec = 0;
  } cases[] = {
      {"yyyy-mm-dd hh:mi:ss", "2024-03-05 07:08:09", true, 2024, 3, 5, 7, 8, 9, 0},
      {"yyyy-mm-dd hh:mi:ss", "2024-03-05 7:08:09", true, 2024, 3, 5, 7, 8, 9, 0},
      {"yyyy-mm-dd hh:mi:ss", "2024-03-05   07:08:09", true, 2024, 3, 5, 7, 8, 9, 0},
      {"yyyy-mm-dd hh:mi:ss", "2024-03-0507:08:09", false},
      // A fraction after the seconds is taken even without ".fff".
      {"yyyy-mm-dd hh:mi:ss", "2024-03-05 07:08:09.5", true, 2024, 3, 5, 7, 8, 9, 500000000},
      {"yyyy-mm-dd hh:mi:ss", "2024-03-05 07:08:09,25", true, 2024, 3, 5, 7, 8, 9, 250000000},
      {"yyyy-mm-dd hh:mi:ss", "2024-03-05 07:08:09.", false},
      {"hh:mi:ss.fff", "07:08:09", true, 0, 1, 1, 7, 8, 9, 0},
      {"hh:mi:ss.fff", "07:08:09.1234567891", true, 0, 1, 1, 7, 8, 9, 123456789},
      {"yymmdd", "690101", true, 1969, 1, 1, 0, 0, 0, 0},
      {"yymmdd", "680101", true, 2068, 1, 1, 0, 0, 0, 0},
      {"yyyymmdd", "2024022", false},
      {"yyyymmdd", "202402299", false},
      {"yyyymmdd", "20240229", true, 2024, 2, 29, 0, 0, 0, 0},
      {"yyyymmdd", "20230229", false},
      {"yyyymmdd", "20241301", false},
      {"yyyymmdd", "20240100", false},
      {"yyyy-mm-dd", "2024-3-05", false},
      {"yyyy-mm-dd", "+024-03-05", false},
      {"hh:mi", "24:00", false},
      {"hh:mi", "23:60", false},
      {"hh:mi:ss", "23:59:60", false},
      {"hh:mi", "9:30", true, 0, 1, 1, 9, 30, 0, 0},
      {"hh:mi", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " / " + c.text);
    const auto t = ParseTime(c.layout, c.text, Zone::UTC());
    // ASSERT, not EXPECT: a mismatch must end the test before *t is read from an empty optional.
    ASSERT_EQ(t.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(*t, Time::Date(c.year, c.month, c.day, c.hour, c.minute, c.second, c.nsec,
                             Zone::UTC()));
  }
}

TEST(TimeLayoutTest, ParseInTheGivenZoneAndDefault) {
  const Zone plus8 = Zone::Fixed("CST", 8 * 3600);
  // 08:00 at eight hours east is midnight UTC, hence Unix second 0.
  const auto t = ParseTime("yyyy-mm-dd hh:mi:ss", "1970-01-01 08:00:00", plus8);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Unix(), 0);
  EXPECT_EQ(t->Location(), plus8);

  const Time def = Time::FromUnix(42);
  EXPECT_EQ(StrToTimeDef("", "hh:mi", plus8, def), def);
  // The hour may have one digit but the minute needs two, so "7:8" gives the default.
  EXPECT_EQ(StrToTimeDef("7:8", "hh:mi", plus8, def), def);
  EXPECT_EQ(StrToTimeDef("07:08", "hh:mi", plus8, def).Hour(), 7);
}

}  // namespace
}  // namespace corekit
