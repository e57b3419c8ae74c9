#include "hux/goutils/utils/cron_exp.h"

#include <gtest/gtest.h>

#include "corekit/time_layout.h"

namespace utils {
namespace {

using corekit::Time;

Time At(int y, int mo, int d, int h, int mi, int s, int64_t ns = 0) {
  return Time::Date(y, mo, d, h, mi, s, ns, corekit::Zone::UTC());
}

std::string Text(const Time& t) { return corekit::FormatTime(t, "yyyy-mm-dd hh:mi:ss"); }

TEST(CronExp, NextTimes) {
  struct Row {
    const char* name;
    const char* exp;
    Time parsedAt;  // the reference of "*"
    Time from;
    const char* want;
  } rows[] = {
      {"second 30 ahead", "30", At(2024, 11, 3, 10, 0, 0), At(2024, 11, 3, 10, 15, 29), "2024-11-03 10:15:30"},
      {"second 30 now", "30", At(2024, 11, 3, 10, 0, 0), At(2024, 11, 3, 10, 15, 30), "2024-11-03 10:15:30"},
      {"second 30 passed", "30", At(2024, 11, 3, 10, 0, 0), At(2024, 11, 3, 10, 15, 31), "2024-11-03 10:16:30"},
      {"fraction rounds up", "30", At(2024, 11, 3, 10, 0, 0), At(2024, 11, 3, 10, 15, 29, 1), "2024-11-03 10:15:30"},
      {"every hour", "0 0", At(2024, 11, 3, 10, 0, 0), At(2024, 11, 3, 10, 15, 0), "2024-11-03 11:00:00"},
      {"08:00 daily", "0 0 8", At(2024, 11, 3, 10, 0, 0), At(2024, 11, 3, 10, 15, 0), "2024-11-04 08:00:00"},
      {"trailing stars dropped", "0 0 8 * *", At(2024, 11, 20, 10, 0, 0), At(2024, 11, 3, 10, 15, 0),
       "2024-11-04 08:00:00"},
      {"1st and 15th", "0 0 8 1,15", At(2024, 11, 3, 0, 0, 0), At(2024, 11, 2, 9, 0, 0), "2024-11-15 08:00:00"},
      {"1st and 15th after", "0 0 8 1,15", At(2024, 11, 3, 0, 0, 0), At(2024, 11, 20, 9, 0, 0),
       "2024-12-01 08:00:00"},
      {"list out of order", "0 0 8 15,1", At(2024, 11, 3, 0, 0, 0), At(2024, 11, 20, 9, 0, 0), "2024-12-15 08:00:00"},
      {"31st skips short months", "0 0 8 31", At(2024, 11, 3, 0, 0, 0), At(2024, 11, 3, 10, 0, 0),
       "2024-12-31 08:00:00"},
      {"30th skips February", "0 0 0 30", At(2024, 1, 3, 0, 0, 0), At(2024, 1, 31, 1, 0, 0), "2024-03-30 00:00:00"},
      {"day star is the parse day", "0 0 8 * * 1", At(2024, 11, 20, 10, 0, 0), At(2024, 11, 21, 7, 0, 0),
       "2024-12-20 08:00:00"},
      {"minute step from parse minute", "0 */15", At(2024, 11, 3, 10, 7, 0), At(2024, 11, 3, 10, 8, 0),
       "2024-11-03 10:22:00"},
      {"minute step next hour", "0 */15", At(2024, 11, 3, 10, 7, 0), At(2024, 11, 3, 10, 52, 1),
       "2024-11-03 11:07:00"},
      {"single value beyond the cycle", "0 70", At(2024, 11, 3, 10, 0, 0), At(2024, 11, 3, 10, 15, 0),
       "2024-11-03 11:10:00"},
      {"later unit keeps earlier ones", "0 0-10 5", At(2024, 11, 3, 10, 0, 0), At(2024, 11, 3, 10, 15, 0),
       "2024-11-04 05:00:00"},
      {"minute star then hour", "0 * 5", At(2024, 11, 3, 10, 15, 0), At(2024, 11, 3, 10, 15, 0),
       "2024-11-04 05:15:00"},
      {"second list", "10,40,5", At(2024, 11, 3, 10, 0, 0), At(2024, 11, 3, 10, 0, 41), "2024-11-03 10:01:05"},
      {"second range", "20-25", At(2024, 11, 3, 10, 0, 0), At(2024, 11, 3, 10, 0, 22), "2024-11-03 10:00:22"},
      {"zero step keeps its start", "7/0", At(2024, 11, 3, 10, 0, 0), At(2024, 11, 3, 10, 0, 8),
       "2024-11-03 10:01:07"},
      {"question mark day is day 1", "0 0 8 ? 5", At(2024, 11, 3, 0, 0, 0), At(2024, 11, 3, 10, 0, 0),
       "2024-12-01 08:00:00"},
      {"repeated blanks", "0  0   8", At(2024, 11, 3, 10, 0, 0), At(2024, 11, 3, 10, 15, 0), "2024-11-04 08:00:00"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CronExp exp;
    ASSERT_FALSE(exp.ParseTextEx(row.exp, row.parsedAt));
    EXPECT_EQ(Text(exp.GetNextTime(row.from)), row.want);
  }
}

TEST(CronExp, StarsBecomeTheReferenceValuesAndLaterFieldsAreText) {
  CronExp exp;
  ASSERT_FALSE(exp.ParseTextEx("* * * * * * * 9", At(2024, 11, 20, 10, 7, 30)));
  EXPECT_EQ(exp.text, "* * * * * * * 9");
  EXPECT_EQ(exp.seconds.Val, 30);
  EXPECT_EQ(exp.minutes.Val, 7);
  EXPECT_EQ(exp.hours.Val, 10);
  EXPECT_EQ(exp.dayofmonth, "20");
  EXPECT_EQ(exp.month, "11");
  EXPECT_EQ(exp.dayofweek, "3");
  EXPECT_EQ(exp.year, "2024");

  // All six stars: only the first field stays, "every minute at that second".
  ASSERT_FALSE(exp.ParseTextEx("* * * * * *", At(2024, 11, 20, 10, 7, 30)));
  EXPECT_EQ(exp.seconds.Val, 30);
  EXPECT_EQ(exp.minutes.form, CronExpItem::Form::kAny);
  EXPECT_EQ(exp.dayofmonth, "");
  EXPECT_EQ(Text(exp.GetNextTime(At(2024, 11, 20, 10, 8, 31))), "2024-11-20 10:09:30");
}

TEST(CronExp, ParseErrors) {
  struct Row {
    const char* exp;
    const char* err;
  } rows[] = {
      {"0 5-3x", "exp parse boundary err[5-3x]"},
      {"0 0 8-30", "exp parse boundary(0..23) err[8-30]"},
      {"1-5,10", "exp parse boundary err[1-5,10]"},
      {"1,2/5", "exp parse elem err[1,2/5]"},
      {"-5", "exp parse boundary err[-5]"},
      {"x/5", "exp parse start/interval err[x/5]"},
      {"*/x", "exp parse start/interval err[12/x]"},
      {"0/70", "exp parse boundary(0..59) err[0/70]"},
      {"a", "exp parse val err[a]"},
      {"+5", "exp parse val err[+5]"},
      {"? 0", "exp parse val err[?]"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.exp);
    CronExp exp;
    EXPECT_EQ(exp.ParseTextEx(row.exp, At(2024, 11, 3, 10, 0, 12)).Error(), row.err);
  }
  CronExp exp;
  EXPECT_TRUE(exp.ParseTextEx("5 0 8-30", At(2024, 11, 3, 10, 0, 12)));
  EXPECT_EQ(exp.seconds.Val, 5);  // fields before the error keep their state
  EXPECT_EQ(exp.minutes.Val, 0);
}

TEST(CronExp, Numbers) {
  EXPECT_EQ(CronExpGetIntVal(" 12\t\r\n"), 12);
  EXPECT_EQ(CronExpGetIntVal("007"), 7);
  for (const char* bad : {"", "+1", "-1", "1a", " ", "99999999999999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(CronExpGetIntVal(bad));
  }
}

}  // namespace
}  // namespace utils
