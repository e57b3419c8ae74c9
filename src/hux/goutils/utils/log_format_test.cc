/*
 * Checks FormatLogRecord against one fixed record and the date and time helpers against a set time
 * zone. Sample builds the record, and the tests that need another level, message, type string or
 * source change their own copy before formatting it. The expected lines cover the format codes,
 * the masking of credentials, the quoting of control characters and the fallback for unusual
 * levels.
 */
#include "hux/goutils/utils/log_format.h"

#include <gtest/gtest.h>

#include "corekit/test_zone.h"

namespace utils {
namespace {

LogRecord Sample() {
  LogRecord rec;
  rec.Level = LogLevelInfo;
  // A fixed zone, 28800 seconds east of UTC, keeps the expected texts the same whatever zone the
  // machine runs in.
  rec.Created = corekit::Time::Date(2024, 11, 3, 17, 44, 4, 0, corekit::Zone::Fixed("CST", 8 * 3600));
  rec.Source = "a/b/pkg.F:12";
  rec.Typestr = "plugs";
  rec.Msg = "ready";
  return rec;
}

// "a%%b" splits into "a", an empty piece and "b": the empty piece gives nothing and "b" is taken
// as an unknown code, which leaves "a". In "%Q1" only the Q is dropped.
TEST(FormatLogRecord, EveryCodeAndLiteralRule) {
  const LogRecord rec = Sample();
  struct Row {
    const char* format;
    const char* want;
  } rows[] = {
      {"[%D %T] [%L] %M (%S)", "[2024-11-03 17:44:04 CST] [INFO] ready (a/b/pkg.F:12)"},
      {"[%D %T] [%L] %M (%s)", "[2024-11-03 17:44:04 CST] [INFO] ready (pkg.F:12)"},
      {"[%d %t] [%L] %M (%s)\r\n", "[24-11-03 17:44] [INFO] ready (pkg.F:12)\r\n"},
      {"%E|%e|%P", "20241103|241103|plugs"},
      {"100%%", "100"},
      {"a%%b", "a"},
      {"x%", "x"},
      {"%Q1", "1"},
      {"no codes", "no codes"},
      {"%", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.format);
    EXPECT_EQ(FormatLogRecord(row.format, &rec), row.want);
  }
  EXPECT_EQ(FormatLogRecord("", &rec), "");
  EXPECT_EQ(FormatLogRecord("%M", nullptr), "");
}

// Every writer formats its lines here, so none writes a credential.
TEST(FormatLogRecord, MessagesLeaveWithCredentialsMasked) {
  LogRecord rec = Sample();
  rec.Msg = R"(dial redis://:Rpw1@h:6379 failed, conf {"ntripServerAuth":"u:Npw2"})";
  // The URL keeps its scheme, host and port, while the config value is masked whole, user part
  // included. Both masks are eight stars, though the masked texts are four and six characters
  // long.
  EXPECT_EQ(FormatLogRecord("[%L] %M", &rec),
            R"([INFO] dial redis://:********@h:6379 failed, conf {"ntripServerAuth":"********"})");
}

// A user name, agent or peer reply with line breaks or terminal controls
// stays inside its one line, in every text a record brings.
TEST(FormatLogRecord, OutsideTextCannotStartALine) {
  struct Row {
    const char* name;
    // A std::string, because one row holds a NUL that would end a C string early; that row passes
    // its length of 4.
    std::string text;
    std::string quoted;
  } rows[] = {
      {"line feed", "u1\n[2024-11-03 17:44:04 CST] [INFO] forged", "u1\\n[2024-11-03 17:44:04 CST] [INFO] forged"},
      {"carriage return", "u1\r\nx", "u1\\r\\nx"},
      {"terminal escape", "\x1b[2Jc", "\\x1b[2Jc"},
      {"nul and del", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"tab and text stay", "a\tb 中文 \\n", "a\tb 中文 \\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LogRecord rec = Sample();
    // The closing bracket keeps the row's text away from the end of the message, where line breaks
    // would be dropped instead of quoted.
    rec.Msg = "重载用户[" + row.text + "]";
    rec.Typestr = row.text;
    rec.Source = row.text;
    // No row has a "/", so %s must equal %S here. The "\r\n" of the format itself stays raw, since
    // only the record's texts are quoted.
    EXPECT_EQ(FormatLogRecord("%M|%P|%S|%s\r\n", &rec),
              "重载用户[" + row.quoted + "]|" + row.quoted + "|" + row.quoted + "|" + row.quoted + "\r\n");
  }
}

TEST(FormatLogRecord, LevelNames) {
  LogRecord rec = Sample();
  // The index is the level.
  const char* names[] = {"LV0", "LV1", "DEBG", "TRAC", "INFO", "WARN", "EROR", "LogLV7"};
  for (LogLevel lvl = 0; lvl < 8; lvl++) {
    rec.Level = lvl;
    EXPECT_EQ(FormatLogRecord("%L", &rec), names[lvl]);
  }
  rec.Level = 9;
  EXPECT_EQ(FormatLogRecord("%L", &rec), "LV9");
}

TEST(FormatLogRecord, SourceWithoutSlashIsWhole) {
  LogRecord rec = Sample();
  rec.Source = "main:3";
  EXPECT_EQ(FormatLogRecord("%s", &rec), "main:3");
}

TEST(FormatLogRecord, LocalTimeFollowsTheZoneInForce) {
  auto t = corekit::Time::Date(2024, 1, 2, 3, 4, 5, 0, corekit::Zone::UTC());
  {
    // Local() is called anew in each block because its result depends on the zone in force.
    corekit::ScopedTZ tz("UTC0");
    EXPECT_EQ(FmtLongTime(t.Local()), "03:04:05 UTC");
  }
  {
    // POSIX TZ strings count the offset westward, so "CST-8" is eight hours ahead of UTC and
    // 03:04:05 becomes 11:04:05.
    corekit::ScopedTZ tz("CST-8");
    EXPECT_EQ(FmtLongTime(t.Local()), "11:04:05 CST");
    EXPECT_EQ(FmtShortTime(t.Local()), "11:04");
    EXPECT_EQ(FmtLongDate(t.Local()), "2024-01-02");
    EXPECT_EQ(FmtShortDate(t.Local()), "24-01-02");
    EXPECT_EQ(FmtELongDate(t.Local()), "20240102");
    EXPECT_EQ(FmtEShortDate(t.Local()), "240102");
  }
}

}  // namespace
}  // namespace utils
