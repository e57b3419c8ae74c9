#include "QvCommonLib/number_parse.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace QvCommonLib {
namespace {

TEST(ParseInt64, ValuesAndErrors) {
  struct Row {
    const char* text;
    int64_t value;
    const char* err;
  } rows[] = {
      {"0", 0, ""},
      {"-0", 0, ""},
      {"12", 12, ""},
      {"-42", -42, ""},
      {"000123", 123, ""},
      {"9223372036854775807", 9223372036854775807LL, ""},
      {"-9223372036854775808", INT64_MIN, ""},
      {"", 0, "cannot parse int64 from empty string"},
      {"-", 0, "cannot parse int64 from \"-\""},
      {"+1", 0, "cannot parse int64 from \"+1\""},
      {" 1", 0, "cannot parse int64 from \" 1\""},
      {"12a", 0, "unparsed tail left after parsing int64 form \"12a\": \"a\""},
      {"1.0", 0, "unparsed tail left after parsing int64 form \"1.0\": \".0\""},
      {"9223372036854775808", 0, "parsing \"9223372036854775808\": value out of range"},
      {"1234567890123456789x", 0, "parsing \"1234567890123456789x\": invalid syntax"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto [v, err] = ParseInt64(row.text);
    EXPECT_EQ(v, row.value);
    EXPECT_EQ(err.Error(), row.err);
    int64_t fast = -1;
    EXPECT_EQ(TryParseInt64(row.text, &fast), !err);
    if (!err) {
      EXPECT_EQ(fast, row.value);
    }
  }
}

TEST(ParseFloat, ValuesAndErrors) {
  struct Row {
    const char* text;
    double value;
    const char* err;
  } rows[] = {
      {"1.5e3", 1500, ""},
      {"1.e2", 100, ""},
      {"0.1", 0.1, ""},
      {"123", 123, ""},
      {"-2.5", -2.5, ""},
      {"2E-3", 0.002, ""},
      {"1e+5", 100000, ""},
      {"1e400", PositiveInf, ""},
      {"-1e400", -PositiveInf, ""},
      {"1e-400", 0, ""},
      {"-Inf", -PositiveInf, ""},
      {"+INF", PositiveInf, ""},
      {"1234567890.1234567890123", 1234567890.1234567890123, ""},
      {"12345678901234567890", 12345678901234567890.0, ""},
      {"", 0, "cannot parse float64 from empty string"},
      {"-", 0, "cannot parse float64 from \"-\""},
      {"1.", 0, "cannot parse fractional part in \"1.\""},
      {".5", 0, "unparsed tail left after parsing float64 from \".5\": \".5\""},
      {"abc", 0, "unparsed tail left after parsing float64 from \"abc\": \"abc\""},
      {"1e", 0, "cannot parse exponent in \"1e\""},
      {"1e+", 0, "cannot parse exponent in \"1e+\""},
      {"1x", 0, "cannot parse float64 from \"1x\""},
      {"1e5x", 0, "cannot parse float64 from \"1e5x\""},
      {"1e999x", 0, "cannot parse float64 from \"1e999x\""},
      {"1234567890123456789x", 0, "parsing \"1234567890123456789x\": invalid syntax"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto [v, err] = ParseFloat(row.text);
    EXPECT_EQ(v, row.value);
    EXPECT_EQ(err.Error(), row.err);
    EXPECT_EQ(StrToFloatDef(row.text, 7), err ? 7 : row.value);
  }
}

TEST(ParseFloat, SignsOfZeroAndNaN) {
  EXPECT_TRUE(std::signbit(ParseFloat("-0").first));
  EXPECT_EQ(std::bit_cast<uint64_t>(ParseFloat("-nan").first), 0x7FF8000000000001u);
  EXPECT_EQ(std::bit_cast<uint64_t>(ParseFloat("NaN").first), 0x7FF8000000000001u);
}

}  // namespace
}  // namespace QvCommonLib
