/*
 * Checks the readers through tables and single calls, with defaults chosen so that a fallback can
 * be told from a parsed value. SCOPED_TRACE names the failing text in the loops.
 */
#include "corekit/text_convert.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corekit {
namespace {

// No text here spells -1, so -1 in a column means that the reader fell back. The two columns
// differ just for the lowercase "0x" texts with digits that fit; the int64 limits are tried on
// both sides for positive decimals.
TEST(TextConvert, Integers) {
  struct Case {
    const char* text;
    int64_t int_def;    // StrToIntDef(text, -1)
    int64_t int64_def;  // StrToInt64Def(text, -1)
  } cases[] = {
      {"42", 42, 42},
      {"+7", 7, 7},
      {"-9223372036854775808", INT64_MIN, INT64_MIN},
      {"9223372036854775807", INT64_MAX, INT64_MAX},
      {"9223372036854775808", -1, -1},
      {"0x1F", -1, 31},
      {"0xff", -1, 255},
      {"0X1F", -1, -1},
      {"0x", -1, -1},
      {"0x8000000000000000", -1, -1},
      {" 1", -1, -1},
      {"1 ", -1, -1},
      {"", -1, -1},
      {"-", -1, -1},
      {"1_000", -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToIntDef(c.text, -1), c.int_def);
    EXPECT_EQ(StrToInt64Def(c.text, -1), c.int64_def);
  }
}

TEST(TextConvert, Int8CutsToLowBits) {
  EXPECT_EQ(StrToInt8Def("127", 0), 127);
  EXPECT_EQ(StrToInt8Def("128", 0), -128);
  // 0x1ff is 511; its low 8 bits are 0xff, which reads as -1.
  EXPECT_EQ(StrToInt8Def("0x1ff", 0), -1);
  EXPECT_EQ(StrToInt8Def("x", 5), 5);
}

// "1e-400" and "1e400" are both out of range for a double, yet only the second falls back to the
// default.
TEST(TextConvert, Floats) {
  struct Case {
    const char* text;
    double want;  // StrToFloat64Def(text, -1)
  } cases[] = {
      {"1.5", 1.5},   {"-2", -2},    {"+.5", 0.5},   {"3.", 3},     {"1e3", 1000},
      {"1E-2", 0.01}, {"1e-400", 0}, {"1e400", -1},  {"inf", -1},   {"NaN", -1},
      {"0x10", -1},   {".", -1},     {"1e", -1},     {" 1", -1},    {"", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToFloat64Def(c.text, -1), c.want);
  }
}

TEST(TextConvert, ThreeFloats) {
  using Three = std::array<double, 3>;
  EXPECT_EQ(StrTo3Float64(" 1.5, 2 ,3,4", ","), (Three{1.5, 2, 3}));
  // An unreadable second part and a missing third part both give 0 here; the list form below tells
  // them apart.
  EXPECT_EQ(StrTo3Float64("1,x", ","), (Three{1, 0, 0}));
  EXPECT_EQ(StrTo3Float64("", ","), (Three{0, 0, 0}));

  EXPECT_EQ(StrTo3FloatList("1,2,3,4", ",", 9), (Three{1, 2, 3}));
  EXPECT_EQ(StrTo3FloatList(" 1,x", ",", 9), (Three{9, 9, 0}));  // no trimming; third part missing
  EXPECT_EQ(StrTo3FloatList("1,,3", ",", 9), (Three{1, 9, 3}));
}

TEST(TextConvert, TryStrToBool) {
  for (const char* yes : {"true", "TRUE", "1", "YES", "yes", "是"}) {
    SCOPED_TRACE(yes);
    EXPECT_TRUE(TryStrToBool(yes, false));
  }
  // The default is true here, so a false result shows that non-empty text never falls back to it.
  for (const char* no : {"True", "0", "on", " yes", "false"}) {
    SCOPED_TRACE(no);
    EXPECT_FALSE(TryStrToBool(no, true));
  }
  EXPECT_TRUE(TryStrToBool("", true));
  EXPECT_FALSE(TryStrToBool("", false));
}

}  // namespace
}  // namespace corekit
