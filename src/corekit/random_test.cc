#include "corekit/random.h"

#include <gtest/gtest.h>

#include <set>

namespace corekit {
namespace {

TEST(Random, RandHexStringIsUppercaseHexOfTheCount) {
  for (int64_t n : {0, 1, 7, 24}) {
    std::string s = RandHexString(n);
    EXPECT_EQ(s.size(), static_cast<size_t>(n));
    EXPECT_EQ(s.find_first_not_of("0123456789ABCDEF"), std::string::npos) << s;
  }
  EXPECT_EQ(RandHexString(-3), "");
  // 96 random bits: two draws that match mean the source is broken.
  EXPECT_NE(RandHexString(24), RandHexString(24));
}

TEST(Random, RandIntnStaysInRange) {
  std::set<int64_t> seen;
  for (int i = 0; i < 200; i++) {
    int64_t v = RandIntn(3);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 3);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(RandIntn(0), 0);
}

}  // namespace
}  // namespace corekit
