/*
 * Checks the fixed texts, the template placeholders and the reader of common layouts against
 * literal strings. Every test runs with the local zone eight hours east of UTC, so a mix-up of
 * local time and UTC shows as a shift of eight hours.
 */
#include "corekit/time_text.h"

#include <gtest/gtest.h>

#include "corekit/clock.h"
#include "corekit/test_zone.h"

namespace corekit {
namespace {

class TimeTextTest : public ::testing::Test {
 protected:
  // As a fixture member it is built before each test body, so Zone::Local() already means UTC+8
  // there.
  ScopedTZ tz_{"CST-8"};
};

TEST_F(TimeTextTest, NowTextsReadTheClockInLocalTime) {
  // 23:08:09 UTC on the 4th is 07:08:09 local on the 5th, so the date must move as well as the
  // hour.
  ScopedTestClock clock(Time::Date(2024, 3, 4, 23, 8, 9, 0, Zone::UTC()));
  EXPECT_EQ(NowString(), "2024-03-05 07:08:09");
  EXPECT_EQ(NowIDString(), "240305070809");
}

TEST_F(TimeTextTest, FixedTextsUseTheTimesOwnZone) {
  const Time t = Time::Date(2024, 3, 5, 7, 8, 9, 500000000, Zone::UTC());
  EXPECT_EQ(DateTimeString(t), "2024-03-05 07:08:09");
  // 7 + 8 = 15: the text follows the zone of the time passed in, not a fixed one.
  EXPECT_EQ(DateTimeString(t.Local()), "2024-03-05 15:08:09");
  EXPECT_EQ(DateTimeString2(t), "2024-03-05 07:08:09");
  EXPECT_EQ(DateTimeIDString(t), "240305070809");
  EXPECT_EQ(DateTimeString(ZeroTime), "0001-01-01 00:00:00");
  EXPECT_EQ(DateTimeString2(ZeroTime), "");
  // The zero check looks at the instant, so this is empty too, although its local reading is
  // 08:00.
  EXPECT_EQ(DateTimeString2(LocalZeroTime), "");

  EXPECT_EQ(DayOfYear(Time::Date(2024, 12, 31, 0, 0, 0, 0, Zone::UTC())), "366");
  EXPECT_EQ(DayOfYear(Time::Date(2024, 1, 1, 0, 0, 0, 0, Zone::UTC())), "001");
  // 'a' + 23, the last letter in use.
  EXPECT_EQ(ToHourChr(Time::Date(2024, 1, 1, 23, 59, 0, 0, Zone::UTC())), "x");
  EXPECT_EQ(ToHourChrUpcase(Time::Date(2024, 1, 1, 0, 0, 0, 0, Zone::UTC())), "A");
}

TEST_F(TimeTextTest, ParseTimeFmtFillsBothPlaceholderForms) {
  const Time t = Time::Date(2024, 3, 5, 7, 44, 9, 0, Zone::Local());
  // Adjacent placeholders each own both of their signs, so "$$" closes one and opens the next.
  // Minute 44 falls in the quarter that starts at 30.
  EXPECT_EQ(ParseTimeFmt("$yyyy$$mm$$dd$-$qu$", t), "20240305-30");
  // Both forms may be mixed in one template. Hour 7 gives "h" and "H", and day 65 is padded to
  // "065".
  EXPECT_EQ(ParseTimeFmt("#yyyy#/#yy#/$doy$/#hc#$HC$/#timeid#_$ss$#mi#$hh$", t),
            "2024/24/065/hH/074409_094407");
  // Minute 14 is still in the first quarter; 50, below, is in the last, which starts at 45.
  EXPECT_EQ(ParseTimeFmt("$qu$", Time::Date(2024, 3, 5, 7, 14, 0, 0, Zone::Local())), "00");
  EXPECT_EQ(ParseTimeFmt("$qu$", Time::Date(2024, 3, 5, 7, 50, 0, 0, Zone::Local())), "45");
  // Case matters; other texts between the signs stay.
  EXPECT_EQ(ParseTimeFmt("$YYYY$ $xx$ #dd", t), "$YYYY$ $xx$ #dd");
}

TEST_F(TimeTextTest, TryStrToTimeLayouts) {
  const Zone zone = Zone::Local();
  // One second after 1970 began, a value none of the readable texts gives, so falling back to it
  // cannot pass for a successful read.
  const Time def = Time::FromUnix(1);
  struct Case {
    const char* text;
    Time want;
  } cases[] = {
      {"2024-03-05 07:08:09", Time::Date(2024, 3, 5, 7, 8, 9, 0, zone)},
      {"2024/03/05 07:08:09", Time::Date(2024, 3, 5, 7, 8, 9, 0, zone)},
      {"2024-03-05/07:08:09", Time::Date(2024, 3, 5, 7, 8, 9, 0, zone)},
      {"2024 03 05 07 08 09", Time::Date(2024, 3, 5, 7, 8, 9, 0, zone)},
      {"2024-03-05 07:08:09.123", Time::Date(2024, 3, 5, 7, 8, 9, 123000000, zone)},
      {"2024-03-05 7:08:09", Time::Date(2024, 3, 5, 7, 8, 9, 0, zone)},
      // The Z is a literal: the given zone applies, not UTC.
      {"2024-05-06T07:08:09Z", Time::Date(2024, 5, 6, 7, 8, 9, 0, zone)},
      // 19 bytes, none of the 19-byte layouts: a later one still reads it.
      {"2024-03-05T7:08:09Z", Time::Date(2024, 3, 5, 7, 8, 9, 0, zone)},
      {"20240305070809", Time::Date(2024, 3, 5, 7, 8, 9, 0, zone)},
      {"2024/03/05", Time::Date(2024, 3, 5, 0, 0, 0, 0, zone)},
      {"2024-03-05", Time::Date(2024, 3, 5, 0, 0, 0, 0, zone)},
      {"20240305", Time::Date(2024, 3, 5, 0, 0, 0, 0, zone)},
      {"07:08:09", Time::Date(0, 1, 1, 7, 8, 9, 0, zone)},
      {"7:08", Time::Date(0, 1, 1, 7, 8, 0, 0, zone)},
      // The 19-byte blank layout takes single blanks only.
      {"2024 03 05 07 08  9", def},
      {"2024-02-30", def},
      {"2024-13-05 07:08:09", def},
      {"2024-03-05 07:08:0x", def},
      {"", def},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Compared with ==, so the result must carry the zone passed in, even for the text ending in
    // Z.
    EXPECT_EQ(TryStrToTime(c.text, zone, def), c.want);
  }
  // A clock reading alone is on 0000-01-01 in the given zone.
  const Time utc = TryStrToTime("08:30", Zone::UTC(), def);
  // Read in UTC because ClockOrigin is midnight in UTC; in the local zone the difference would be
  // eight hours smaller.
  EXPECT_EQ(utc.Sub(ClockOrigin), 8 * Hour + 30 * Minute);
}

}  // namespace
}  // namespace corekit
