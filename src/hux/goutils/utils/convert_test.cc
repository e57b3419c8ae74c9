/*
 * Checks how values held in std::any turn into text, integers, floating point and booleans, and
 * where the caller's default steps in. The first four tests walk a table whose rows name
 * themselves through SCOPED_TRACE, so a failure shows its row; the last reads converted values by
 * position from an argument list. The getters differ on an empty std::any: as text or floating
 * point it gives the default, but as integer or boolean it gives 0 or false.
 */
#include "hux/goutils/utils/convert.h"

#include <gtest/gtest.h>

#include <cmath>

#include "corekit/bytes.h"
#include "corekit/time.h"

namespace utils {
namespace {

TEST(Convert, GetStrValue) {
  struct S {
    const char* name;
    std::any v;
    std::string want;
  };
  // Unsigned bytes and flags fall to the default, while int8_t prints as a number. The zero time
  // gives empty text, not the default.
  for (const auto& r : std::vector<S>{{"float", 1.5, "1.500000"},
                                      {"float32", 2.25f, "2.250000"},
                                      {"uint8", uint8_t{7}, "def"},
                                      {"none", std::any(), "def"},
                                      {"int8", int8_t{-7}, "-7"},
                                      {"bytes", corekit::Bytes(std::string("ab")), "ab"},
                                      {"flag", true, "def"},
                                      {"zero time", corekit::Time(), ""},
                                      {"time", corekit::Time::Date(2024, 3, 5, 1, 2, 3, 0, corekit::Zone::UTC()),
                                       "2024-03-05 01:02:03"}}) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(GetStrValue(r.v, "def"), r.want);
  }
}

TEST(Convert, IntegerConversions) {
  struct I {
    const char* name;
    std::any v;
    int64_t def;
    int32_t want32;
    int64_t want64;
  };
  // 5 s and 7 ns: the 32-bit result is the whole seconds, the 64-bit one counts nanoseconds, 5 *
  // 10^9 + 7 = 5000000007.
  const auto t = corekit::Time::FromUnix(5, 7);
  // Integers are cut to their low bits, so 4294967297 = 2^32 + 1 gives 1, but floating point is
  // rounded and held at the type's limit. Of these rows only the unreadable text takes the
  // default; NaN gives 0.
  for (const auto& r : std::vector<I>{
           {"text rounds", std::string("2.5"), 0, 3, 3},
           {"text negative", std::string("-2.5"), 0, -3, -3},
           {"unreadable text", std::string("abc"), 9, 9, 9},
           {"none", std::any(), 9, 0, 0},
           {"wide int cut", int64_t{4294967297}, 0, 1, 4294967297},
           {"uint64 bits", uint64_t{18446744073709551615u}, 0, -1, -1},
           {"flag", true, 0, 1, 1},
           {"float", -1.5, 0, -2, -2},
           {"huge float held", 1e300, 0, 2147483647, 9223372036854775807},
           {"nan", std::nan(""), 5, 0, 0},
           {"time", t, 0, 5, 5000000007},
           {"other by text", corekit::NewError("12"), 0, 12, 12},
       }) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(GetInt32Value(r.v, static_cast<int32_t>(r.def)), r.want32);
    EXPECT_EQ(GetInt64Value(r.v, r.def), r.want64);
  }
}

TEST(Convert, GetFloat64Value) {
  struct F {
    const char* name;
    std::any v;
    double want;
  };
  for (const auto& r : std::vector<F>{{"int", int64_t{-3}, -3},
                                      {"int16", int16_t{4}, 4},
                                      {"float", 0.5f, 0.5},
                                      {"text", std::string("1e3"), 1000},
                                      {"bad text", std::string("x"), 9},
                                      {"unsigned", uint64_t{3}, 9},
                                      {"flag", true, 9},
                                      {"none", std::any(), 9},
                                      {"time", corekit::Time(), 9}}) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(GetFloat64Value(r.v, 9), r.want);
  }
}

TEST(Convert, GetBoolValue) {
  struct B {
    const char* name;
    std::any v;
    bool def;
    bool want;
  };
  // Numbers are true when they round to 1, so 2 is false and 0.6 is true. A single byte is true
  // when it is not zero, and the digit '0' is 0x30. Empty text takes the default.
  for (const auto& r : std::vector<B>{{"int 2", int64_t{2}, true, false},
                                      {"int 1", int64_t{1}, false, true},
                                      {"digit byte", corekit::Bytes(std::string("0")), false, true},
                                      {"zero byte", corekit::Bytes(std::string(1, '\0')), true, false},
                                      {"bytes as text", corekit::Bytes(std::string("yes")), false, true},
                                      {"empty text", std::string(), true, true},
                                      {"chinese yes", std::string("是"), false, true},
                                      {"True is false", std::string("True"), true, false},
                                      {"none", std::any(), true, false},
                                      {"text 1.0", std::string("1.0"), true, false},
                                      {"float rounds to 1", 0.6, false, true}}) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(GetBoolValue(r.v, r.def), r.want);
  }
}

TEST(Convert, IndexedArguments) {
  corekit::Args args = MakeVars("7", 2.5, nullptr);
  EXPECT_EQ(GetIdxIntValFromVars(args, 0, -1), 7);
  EXPECT_EQ(GetIdxIntValFromVars(args, 1, -1), 3);
  EXPECT_EQ(GetIdxIntValFromVars(args, 3, -1), -1);
  EXPECT_EQ(GetIdxIntValFromVars(args, -1, -1), -1);
  EXPECT_EQ(std::any_cast<std::string>(GetIdxValFromVarsDef(args, 0, std::any())), "7");
  // std::any_cast needs the exact held type, hence int64_t{4} and not a plain 4.
  EXPECT_EQ(std::any_cast<int64_t>(GetIdxValFromVarsDef(args, 5, int64_t{4})), 4);
}

}  // namespace
}  // namespace utils
