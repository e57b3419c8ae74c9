#include "hux/goutils/utils/text_split.h"

#include <gtest/gtest.h>

namespace utils {
namespace {

using Pair = std::pair<std::string, std::string>;

TEST(TextSplit, SplitFamily) {
  struct Case {
    const char* name;
    Pair got, want;
  } cases[] = {
      {"at first separator", Split2Str("a=b=c", "="), {"a", "b=c"}},
      {"no separator", Split2Str("abc", "="), {"abc", ""}},
      {"empty text", Split2Str("", "="), {"", ""}},
      {"long separator", Split2Str("a::b", "::"), {"a", "b"}},
      {"quantity", SplitQuantifiersUnits("12.5km"), {"12.5", "km"}},
      {"blank dropped", SplitQuantifiersUnits("3 天"), {"3", "天"}},
      {"only the first gap dropped", SplitQuantifiersUnits(" -1\t h s\r\n"), {"-1", " h s"}},
      {"number only", SplitQuantifiersUnits("42"), {"", ""}},
      {"empty", SplitQuantifiersUnits(""), {"", ""}},
      {"unit only", SplitQuantifiersUnits("km"), {"", "km"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
  using Three = std::tuple<std::string, std::string, std::string>;
  EXPECT_EQ(Split3Str("a,b,c,d", ","), (Three{"a", "b", "c,d"}));
  EXPECT_EQ(Split3Str("a", ","), (Three{"a", "", ""}));
  EXPECT_EQ(Split3Str("", ","), (Three{"", "", ""}));
}

TEST(TextSplit, CutFamily) {
  const RuneTest digit = [](char32_t c) { return c >= '0' && c <= '9'; };
  struct Case {
    const char* name;
    Pair got, want;
  } cases[] = {
      {"second slash", CutPrefixByRune("a/b/c", 1, false, '/'), {"a/b", "/c"}},
      {"second slash included", CutPrefixByRune("a/b/c", 1, true, '/'), {"a/b/", "c"}},
      {"no such character", CutPrefixByRune("abc", 0, false, '/'), {"", "abc"}},
      {"too few passing", CutPrefixByRune("a/b", 1, true, '/'), {"", "a/b"}},
      {"counts characters", CutPrefixByRune("文中文/", 1, false, U'文'), {"文中", "文/"}},
      {"first digit", CutPrefixFunc("ab12", false, digit), {"ab", "12"}},
      {"first digit included", CutPrefixFunc("ab12", true, digit), {"ab1", "2"}},
      {"first character passes", CutPrefixFunc("1ab", false, digit), {"", "1ab"}},
      {"first character included", CutPrefixFunc("1ab", true, digit), {"1", "ab"}},
      {"none passes", CutPrefixFunc("abc", true, digit), {"", "abc"}},
      {"nth digit", CutNPrefixFunc("a1b2c3", 2, false, digit), {"a1b2c", "3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(TextSplit, GetBetweenPairs) {
  struct Case {
    const char* text;
    const char* left;
    const char* right;
    int64_t k;
    bool found;
    const char* want;
  } cases[] = {
      {"x[1]y[2]", "[", "]", 0, true, "1"},
      {"x[1]y[2]", "[", "]", 1, true, "2"},
      {"x[1]y[2]", "[", "]", 2, false, ""},
      {"[a][]", "[", "]", 1, true, ""},
      {"$$a$$ $$b$$", "$$", "$$", 1, true, "b"},
      {"$$a$$ $$b$$", "$$", "$$", 2, false, ""},
      {"[a", "[", "]", 0, false, ""},
      {"a]", "[", "]", 0, false, ""},
      {"[a]x", "[", "]", 1, false, ""},
      {"abc", "", "", 0, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " k=" + std::to_string(c.k));
    EXPECT_EQ(GetBetweenEx(c.text, c.left, c.right, c.k), std::make_pair(c.found, std::string(c.want)));
    EXPECT_EQ(GetBetween(c.text, c.left, c.right, c.k), c.want);
  }
}

}  // namespace
}  // namespace utils
