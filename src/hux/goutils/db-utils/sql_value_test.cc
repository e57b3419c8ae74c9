/*
 * Pins down the conversions of SqlValue by the stored type, including the fallback to the default
 * and the exact text written to standard error. The two helpers build the same characters once as
 * corekit::Bytes and once as std::string, because the conversions treat those two kinds
 * differently.
 */
#include "hux/goutils/db-utils/sql_value.h"

#include <gtest/gtest.h>

#include "corekit/bytes.h"
#include "corekit/time.h"

namespace db_utils {
namespace {

SqlValue Bytes(std::string s) { return SqlValue{corekit::Bytes(std::move(s))}; }
SqlValue Text(std::string s) { return SqlValue{std::move(s)}; }

TEST(SqlValueTest, AsStringAndAsVar) {
  EXPECT_EQ(Bytes(std::string("\x01", 1)).AsString("d"), "true");
  // The explicit length matters: built from the literal alone, the string would stop at the zero
  // byte and be empty.
  EXPECT_EQ(Bytes(std::string("\x00", 1)).AsString("d"), "false");
  EXPECT_EQ(Bytes("42").AsString("d"), "42");
  EXPECT_EQ(SqlValue{}.AsString("d"), "d");
  EXPECT_EQ(SqlValue{int64_t{42}}.AsString("d"), "42");
  EXPECT_EQ(SqlValue{1e6}.AsString("d"), "1e+06");
  EXPECT_EQ(SqlValue{true}.AsString("d"), "true");
  // any_cast by value throws on another stored type, so these lines check the type of the result
  // as well as its value.
  EXPECT_EQ(std::any_cast<bool>(Bytes(std::string("\x01", 1)).AsVar({})), true);
  EXPECT_EQ(std::any_cast<std::string>(Bytes("abc").AsVar({})), "abc");
  EXPECT_EQ(std::any_cast<int64_t>(SqlValue{}.AsVar(int64_t{9})), 9);
}

// Where a value converts, the default passed in is the opposite of the expected result, so a
// silent fallback would fail the check. 1.5 has no conversion to bool and must hand the default
// back.
TEST(SqlValueTest, AsBool) {
  EXPECT_FALSE(SqlValue{int64_t{-1}}.AsBool(true));
  EXPECT_FALSE(SqlValue{int64_t{0}}.AsBool(true));
  EXPECT_TRUE(SqlValue{int64_t{2}}.AsBool(false));
  EXPECT_FALSE(SqlValue{uint64_t{0}}.AsBool(true));
  EXPECT_TRUE(SqlValue{uint64_t{3}}.AsBool(false));
  EXPECT_TRUE(Text("是").AsBool(false));
  EXPECT_TRUE(Text("").AsBool(true));
  EXPECT_FALSE(Text("no").AsBool(true));
  EXPECT_TRUE(Bytes("YES").AsBool(false));
  EXPECT_TRUE(SqlValue{corekit::Time()}.AsBool(false));  // the zero time
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(SqlValue{1.5}.AsBool(true));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "UNKONW:float64");
}

TEST(SqlValueTest, AsInt64AndAsFloat64) {
  // The whole text must be a number: "12a" gives the default 7, not 12.
  EXPECT_EQ(Bytes("12a").AsInt64(7), 7);
  EXPECT_EQ(Bytes("-12").AsInt64(7), -12);
  EXPECT_EQ(Text("99").AsInt64(7), 99);
  // One second after the epoch is 1000000000 nanoseconds.
  EXPECT_EQ(SqlValue{corekit::Time::FromUnix(1)}.AsInt64(0), 1000000000);
  EXPECT_EQ(SqlValue{int64_t{5}}.AsInt32(0), 5);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(SqlValue{true}.AsInt64(3), 3);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "UNKONW:bool");

  EXPECT_EQ(Bytes("1.5").AsFloat64(0), 1.5);
  EXPECT_EQ(Bytes("x").AsFloat64(2), 2);
  EXPECT_EQ(Text("x").AsFloat64(3), 3);
  EXPECT_EQ(SqlValue{int64_t{4}}.AsFloat64(0), 4);
  EXPECT_FLOAT_EQ(Bytes("0.25").AsFloat32(0), 0.25f);
}

TEST(SqlValueTest, AsDateTimeAndAsBytes) {
  // AsDateTime reads text in the local zone, so the zone is fixed before want is built. tzset
  // makes the C library take up the new TZ, which stays set for the rest of the process.
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  const corekit::Time def = corekit::Time::FromUnix(5);
  const corekit::Time want = corekit::Time::Date(2024, 1, 2, 3, 4, 5, 0, corekit::Zone::Local());
  EXPECT_TRUE(Text("2024-01-02 03:04:05").AsDateTime(def).Equal(want));
  // The same characters as bytes are not parsed and give the default.
  EXPECT_EQ(Bytes("2024-01-02 03:04:05").AsDateTime(def), def);
  EXPECT_EQ(SqlValue{want}.AsDateTime(def), want);
  EXPECT_EQ(SqlValue{}.AsBytes(), "");
  EXPECT_EQ(Bytes("ab").AsBytes(), "ab");
  EXPECT_EQ(SqlValue{int64_t{3}}.AsBytes(), "3");
  EXPECT_EQ(SqlValue{0.5}.AsBytes(), "0.500000");
}

}  // namespace
}  // namespace db_utils
