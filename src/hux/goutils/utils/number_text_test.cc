#include "hux/goutils/utils/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace utils {
namespace {

TEST(NumberText, Integers) {
  struct Case {
    const char* text;
    int64_t int_def, int64_def;  // StrToIntDef / StrToInt64Def with default -7
  } cases[] = {
      {"12", 12, 12},
      {"+12", 12, 12},
      {"-12", -12, -12},
      {" 12", -7, -7},
      {"12 ", -7, -7},
      {"", -7, -7},
      {"+", -7, -7},
      {"+-1", -7, -7},
      {"0x1F", -7, 31},
      {"0x1f", -7, 31},
      {"0X1F", -7, -7},
      {"0x", -7, -7},
      {"9223372036854775807", INT64_MAX, INT64_MAX},
      {"9223372036854775808", -7, -7},
      {"1.5", -7, -7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToIntDef(c.text, -7), c.int_def);
    EXPECT_EQ(StrToInt64Def(c.text, -7), c.int64_def);
  }
  EXPECT_EQ(StrToInt8Def("0x1FF", 3), -1);
  EXPECT_EQ(StrToInt8Def("300", 3), 44);
  EXPECT_EQ(StrToInt8Def("x", 3), 3);
}

TEST(NumberText, Floats) {
  struct Case {
    const char* text;
    double want;  // with default -1
  } cases[] = {
      {"1.5", 1.5}, {"+2e3", 2000}, {"-0.25", -0.25}, {".5", 0.5},     {" 1", -1},
      {"1 ", -1},   {"", -1},       {"abc", -1},      {"1e999", -1},   {"+-1", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToFloat64Def(c.text, -1), c.want);
  }
  EXPECT_EQ(StrToFloat32Def("0.1", -1), 0.1f);
  EXPECT_EQ(StrToFloat32Def("1e40", -1), -1.0f) << "out of 32-bit range";
  EXPECT_EQ(StrToFloat32Def("3.4028235e38", -1), FLT_MAX);
  EXPECT_EQ(StrToFloat32Def("-3.40282356e38", -1), -FLT_MAX) << "rounds down to the largest float";
  EXPECT_EQ(StrToFloat32Def(" 1", -1), -1.0f);
}

}  // namespace
}  // namespace utils
