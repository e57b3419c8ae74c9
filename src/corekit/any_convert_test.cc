#include "corekit/any_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "corekit/args.h"
#include "corekit/time.h"

namespace corekit {
namespace {

TEST(AnyConvert, GetInt32Value) {
  struct Case {
    const char* name;
    std::any v;
    int32_t want;  // with default 9
  } cases[] = {
      {"true", true, 1},
      {"false", false, 0},
      {"2.5", 2.5, 3},
      {"-2.5", -2.5, -3},
      {"float 1.4", 1.4f, 1},
      {"huge float", 1e20, INT32_MAX},
      {"nan", std::nan(""), 0},
      {"int8", int8_t{-5}, -5},
      {"uint16", uint16_t{65535}, 65535},
      {"int32", int32_t{-7}, -7},
      {"int64 cut", int64_t{4294967297}, 1},
      {"uint64 cut", uint64_t{0xFFFFFFFFull}, -1},
      {"long long", 12LL, 12},
      {"text 7.6", std::string("7.6"), 8},
      {"text 2.5", std::string("2.5"), 3},
      {"text abc", std::string("abc"), 9},
      {"char pointer", "-3", -3},
      {"none", std::any(), 0},
      {"list", std::vector<int>{1}, 0},
      {"error with a number", NewError("12"), 12},
      {"bytes", Bytes(std::string("5")), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetInt32Value(c.v, 9), c.want);
  }
}

TEST(AnyConvert, GetStrValue) {
  struct Case {
    const char* name;
    std::any v;
    const char* want;  // with default "d"
  } cases[] = {
      {"none", std::any(), "d"},
      {"text", std::string("abc"), "abc"},
      {"empty text", std::string(), ""},
      {"bytes", Bytes(std::string("xy")), "xy"},
      {"double", 1.5, "1.500000"},
      {"float", 0.25f, "0.250000"},
      {"int64", int64_t{-42}, "-42"},
      {"int8", int8_t{7}, "7"},
      {"uint8", uint8_t{7}, "d"},
      {"uint64", uint64_t{7}, "d"},
      {"bool", true, "d"},
      {"error", NewError("e"), "d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetStrValue(c.v, "d"), c.want);
  }
}

TEST(AnyConvert, Times) {
  Time t = Time::Date(2024, 3, 5, 6, 7, 8, 0, Zone::Fixed("CST", 8 * 3600));
  EXPECT_EQ(GetStrValue(t, "d"), "2024-03-05 06:07:08");
  EXPECT_EQ(GetStrValue(ZeroTime, "d"), "");
  EXPECT_EQ(GetInt32Value(t, 9), static_cast<int32_t>(t.Unix()));
  EXPECT_EQ(GetInt32Value(Time::FromUnix(int64_t{1} << 32 | 5), 9), 5);
}

}  // namespace
}  // namespace corekit
