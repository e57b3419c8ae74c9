/*
 * Pins down, on literal inputs, how separated text becomes three numbers, how Round64 rounds, and
 * how a parsed section list answers lookups by value.
 */
#include "hux/goutils/utils/convert_numbers.h"

#include <gtest/gtest.h>

namespace utils {
namespace {

using Num3 = std::array<double, 3>;

TEST(ConvertNumbers, Triples) {
  EXPECT_EQ(Str2Num3("1,2;3"), (Num3{1, 2, 3}));
  EXPECT_EQ(Str2Num3(" 1 2 3"), (Num3{0, 1, 0}));  // the third part is "2 3"
  EXPECT_EQ(Str2Num3("1.5\t\t-2\r\n3e1"), (Num3{1.5, -2, 30}));
  EXPECT_EQ(Str2Num3Ex("4|5|6|7", "|"), (Num3{4, 5, 0}));
  EXPECT_EQ(Str2Num3Ex("4", "|"), (Num3{4, 0, 0}));
  EXPECT_EQ(Strlst2Num3({"1", "x"}), (Num3{1, 0, 0}));
}

TEST(ConvertNumbers, Round64) {
  EXPECT_EQ(Round64(2.125, 2), 2.13);
  // Halves go away from zero, so -2.5 gives -3, not -2.
  EXPECT_EQ(Round64(-2.5, 0), -3);
  EXPECT_EQ(Round64(1234.5, -2), 1200);
  EXPECT_EQ(Round64(0.5, 0), 1);
}

TEST(ConvertNumbers, MultiIntSection) {
  MultiIntSection s = NewMultiIntSection();
  s.Parse("1~3, 7,,9~x,\r\n");
  EXPECT_EQ(s.Count(), 3);
  EXPECT_EQ(s.IsIn(2), "1~3");
  EXPECT_EQ(s.IsIn(3), "1~3");
  EXPECT_EQ(s.IsIn(7), "7");
  EXPECT_EQ(s.IsIn(8), "");
  EXPECT_EQ(s.IndexVal(9), -1);
  EXPECT_EQ(s.IndexVal(7), 1);
  EXPECT_EQ(s.String(), "1-3,7,9-0");
  // A second Parse replaces the first, and hex bounds are read: 17 is 0x11, inside section 0.
  s.Parse("0x10~0x12");
  EXPECT_EQ(s.IndexVal(17), 0);
  s.Parse("");
  EXPECT_EQ(s.Count(), 0);
}

}  // namespace
}  // namespace utils
