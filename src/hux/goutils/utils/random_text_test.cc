#include "hux/goutils/utils/random_text.h"

#include <gtest/gtest.h>

#include <set>

namespace utils {
namespace {

TEST(RandomText, DrawsFromTheWholeAlphabet) {
  struct Case {
    const char* name;
    std::string (*rand)(int64_t);
    std::string alphabet;
  } cases[] = {
      {"hex", RandHexString, "0123456789ABCDEF"},
      {"digits", RandNumString, "0123456789"},
      {"digits without 4", RandNumStringWithout4, "012356789"},
      {"key characters", RandKeyString, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rand(6).size(), 6u);
    EXPECT_EQ(c.rand(0), "");
    EXPECT_EQ(c.rand(-1), "");
    // 4000 draws miss a given character of 36 with odds below 1e-40.
    const std::string many = c.rand(4000);
    ASSERT_EQ(many.size(), 4000u);
    EXPECT_EQ(many.find_first_not_of(c.alphabet), std::string::npos);
    EXPECT_EQ(std::set<char>(many.begin(), many.end()).size(), c.alphabet.size());
  }
}

TEST(RandomText, SuccessiveTextsDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) seen.insert(RandKeyString(16));
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace utils
