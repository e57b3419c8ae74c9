/*
 * Checks day counts and JSON date texts against instants built in one fixed zone, eight hours
 * ahead of UTC. The fixture sets that zone before a test body runs, and the first call that needs
 * the epoch then fixes it for the rest of the process. A new test here must use the fixture too.
 */
#include "QvCommonLib/date_time.h"

#include <gtest/gtest.h>

#include <cmath>

#include "corekit/test_zone.h"

namespace QvCommonLib {
namespace {

using corekit::Time;
using corekit::Zone;

// The epoch is fixed on first use, so every test of this file runs in the
// same zone.
class DateTimeTest : public ::testing::Test {
 protected:
  corekit::ScopedTZ tz_{"CST-8"};  // a fixed offset, no local mean time before 1901
};

Time Local(int y, int mo, int d, int h, int mi, int s, int64_t ns = 0) {
  return Time::Date(y, mo, d, h, mi, s, ns, Zone::Local());
}

TEST_F(DateTimeTest, ToTime) {
  EXPECT_TRUE(TDateTime(0).ToTime().Equal(Local(1899, 12, 30, 0, 0, 0)));
  EXPECT_TRUE(TDateTime(1.5).ToTime().Equal(Local(1899, 12, 31, 12, 0, 0)));
  // Whole days and fraction carry the same sign: -1 gives December 29, and -0.25 takes off six
  // more hours.
  EXPECT_TRUE(TDateTime(-1.25).ToTime().Equal(Local(1899, 12, 28, 18, 0, 0)));
  // Millisecond precision: the rest of the fraction is dropped.
  EXPECT_TRUE(TDateTime(45000 + 1.5 / 86400000).ToTime().Equal(Local(2023, 3, 15, 0, 0, 0, 1000000)));
  EXPECT_TRUE(TDateTime(45000).ToTime().Location().IsLocal());
}

TEST_F(DateTimeTest, ToTimeHoldsExtremeCountsAtTheBound) {
  const Time far = TDateTime(1e300).ToTime();
  EXPECT_TRUE(far.Equal(TDateTime(106751).ToTime()));
  EXPECT_TRUE(TDateTime(-1e300).ToTime().Equal(TDateTime(-106751).ToTime()));
  EXPECT_TRUE(TDateTime(std::nan("")).ToTime().Equal(TDateTime(0).ToTime()));
  // The bound applies to whole days alone. The fraction is added afterwards, so this count lands
  // later than the bound.
  EXPECT_TRUE(TDateTime(106751.9999).ToTime().After(far));
}

// In the UTC case, 04:00 local on March 16 is 20:00 UTC on March 15. That is 45001 whole days, and
// the fraction runs from local midnight of March 15, 28 hours earlier, so it exceeds one day.
TEST_F(DateTimeTest, Time2DelphiTime) {
  EXPECT_EQ(Time2DelphiTime(Time()), 0);
  EXPECT_DOUBLE_EQ(Time2DelphiTime(Local(1900, 1, 1, 6, 0, 0)), 2.25);
  EXPECT_DOUBLE_EQ(Time2DelphiTime(Local(2023, 3, 15, 18, 0, 0)), 45000.75);
  // The day part comes from the time's own calendar date.
  EXPECT_DOUBLE_EQ(Time2DelphiTime(Local(2023, 3, 16, 4, 0, 0).UTC()), 45001 + 28.0 / 24);
  TDateTime d;
  d.WrapTime2Self(Local(1900, 1, 1, 12, 0, 0));
  EXPECT_DOUBLE_EQ(d, 2.5);
}

// Eleven digits already count as milliseconds, so 17000000000 gives 17000000 seconds. In "-1000"
// the minus is taken for the start of a zone, which leaves an empty count and passes on the number
// reader's own error.
TEST_F(DateTimeTest, ParserJsonTime) {
  const int64_t kSec = 1700000000;  // 2023-11-14 22:13:20 UTC
  struct Row {
    const char* text;
    int64_t unix;  // -1: error
    const char* err;
  } rows[] = {
      {"Date(1700000000)", kSec, ""},
      {"/Date(1700000000000)/", kSec, ""},
      {"/Date(1700000000999)/", kSec, ""},
      {"/Date(1700000000000+0800)/", kSec, ""},
      {"/Date(1700000000000-0800)/", kSec, ""},
      {"Date(1700000000+0800)", kSec, ""},
      {"/Date(17000000000)/", 17000000, ""},
      {"/Date(123456789)/", 123456789, ""},
      {"/Date(1700000000000+8)/", -1, "invalidate json dateTime format"},
      {"/Date(-1000)/", -1, "parsing \"\": invalid syntax"},
      {"Date(abc)", -1, "invalidate json dateTime format"},
      {"Date", -1, "invalidate json dateTime format"},
      {"/Date(12)", -1, "invalidate json dateTime format"},
      {"2023-11-14", -1, "invalidate json dateTime format"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto [t, err] = ParserJsonTime(row.text);
    EXPECT_EQ(err.Error(), row.err);
    if (row.unix >= 0) {
      EXPECT_EQ(t.Unix(), row.unix);
      EXPECT_EQ(t.Nanosecond(), 0);
      EXPECT_TRUE(t.Location().IsLocal());
    }
  }
  EXPECT_TRUE(ParserJsonTime("Date").second == ErrInvalidJsonDateTime());
}

}  // namespace
}  // namespace QvCommonLib
