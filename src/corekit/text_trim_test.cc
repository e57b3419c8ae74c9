/*
 * Checks trimming, affixes, cutting and padding against literal results, including the edges where
 * a function starts or stops changing the text.
 */
#include "corekit/text_trim.h"

#include <gtest/gtest.h>

namespace corekit {
namespace {

TEST(TextTrim, TrimRemovesBlanksCrLfTabsAtBothEnds) {
  EXPECT_EQ(Trim(" \t\r\na b\n\t "), "a b");
  EXPECT_EQ(Trim(" \r\n\t"), "");
  // The vertical tab is not among the trimmed bytes, so it stays at both ends.
  EXPECT_EQ(Trim("\va\v"), "\va\v");
}

TEST(TextTrim, AffixesAndQuotes) {
  EXPECT_EQ(CheckTrimPrefix("http://x", "http://"), std::make_pair(std::string("x"), true));
  EXPECT_EQ(CheckTrimPrefix("ftp://x", "http://"), std::make_pair(std::string("ftp://x"), false));
  EXPECT_EQ(CheckAddSuffix("dir", "/"), "dir/");
  EXPECT_EQ(CheckAddSuffix("dir/", "/"), "dir/");
  EXPECT_EQ(CheckTrimQuoteChr("\"a\"", '"'), "a");
  EXPECT_EQ(CheckTrimQuoteChr("\"\"", '"'), "\"\"");  // not longer than 2 bytes
  EXPECT_EQ(CheckTrimQuoteChr("'a\"", '"'), "'a\"");
}

TEST(TextTrim, LeftStrCountsCharacters) {
  // The byte "\xff" stands apart from "ab" because a and b are hex digits and would join the
  // escape; the invalid byte then counts as the first of the two characters.
  struct Case {
    const char* text;
    int64_t count;
    const char* want;
  } cases[] = {
      {"abc", 2, "ab"}, {"abc", 9, "abc"}, {"abc", 0, ""}, {"abc", -1, ""},
      {"中文字", 2, "中文"}, {"\xff" "ab", 2, "\xff" "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LeftStr(c.text, c.count), c.want);
  }
}

TEST(TextTrim, ReplaceMultiSpace2OneOnlyBlanks) {
  // Tabs are neither merged nor dropped, and the blanks at the start shrink to one but do not
  // vanish.
  EXPECT_EQ(ReplaceMultiSpace2One("  a   b \t\t c "), " a b \t\t c ");
}

TEST(TextTrim, PaddingToWidth) {
  struct Case {
    const char* text;
    int64_t width;
    const char* fill;
    const char* prefixed;
    const char* suffixed;
  } cases[] = {
      {"7", 3, "0", "007", "700"},
      {"7", 4, "ab", "aba7", "7aba"},
      {"abc", 3, "0", "abc", "abc"},
      {"abcd", 3, "0", "abcd", "abcd"},
      {"7", 3, "", "  7", "7  "},
      {"7", 0, "x", "7", "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + "/" + c.fill);
    EXPECT_EQ(AddPrefixForWidth(c.text, c.width, c.fill), c.prefixed);
    EXPECT_EQ(AddSuffixForWidth(c.text, c.width, c.fill), c.suffixed);
  }
}

}  // namespace
}  // namespace corekit
