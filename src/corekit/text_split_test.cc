/*
 * Runs the splitting functions over tables of cases and direct comparisons, with the weight on
 * boundaries such as empty texts, empty separators and missing parts. SCOPED_TRACE puts inputs
 * into the failure message, as the cases carry no names.
 */
#include "corekit/text_split.h"

#include <gtest/gtest.h>

namespace corekit {
namespace {

using Strings = std::vector<std::string>;

TEST(TextSplit, SplitN) {
  struct Case {
    const char* text;
    const char* sep;
    int n;
    // The expected parts are views too and compare by content; both sides refer to string
    // literals, which outlive the check.
    std::vector<std::string_view> want;
  } cases[] = {
      {"a,b,c", ",", 2, {"a", "b,c"}},
      {"a,b,c", ",", 9, {"a", "b", "c"}},
      {"a,", ",", 3, {"a", ""}},
      {"", ",", 3, {""}},
      {"abc", "", 2, {"a", "bc"}},
      {"中文", "", 5, {"中", "文"}},
      {"", "", 3, {}},
      {"a,b", ",", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + "|" + c.sep + "|" + std::to_string(c.n));
    EXPECT_EQ(SplitN(c.text, c.sep, c.n), c.want);
  }
}

TEST(TextSplit, Split2StrAndSplit3Str) {
  // The second "=" stays in the rest because the text is cut at most once.
  EXPECT_EQ(Split2Str("k=v=w", "="), std::make_pair(std::string("k"), std::string("v=w")));
  EXPECT_EQ(Split2Str("k", "="), std::make_pair(std::string("k"), std::string()));
  EXPECT_EQ(Split2Str("", "="), std::make_pair(std::string(), std::string()));

  using Three = std::tuple<std::string, std::string, std::string>;
  EXPECT_EQ(Split3Str("a:b:c:d", ":"), Three("a", "b", "c:d"));
  EXPECT_EQ(Split3Str("a:b", ":"), Three("a", "b", ""));
  EXPECT_EQ(Split3Str("a", ":"), Three("a", "", ""));
  EXPECT_EQ(Split3Str("", ":"), Three("", "", ""));
}

TEST(TextSplit, SplitQuantifiersUnits) {
  struct Case {
    const char* text;
    const char* number;
    const char* unit;
  } cases[] = {
      {"5s", "5", "s"},
      {"1.5 小时", "1.5", "小时"},
      {" -2\tms ", "-2", "ms"},
      {"3  h", "3", " h"},
      {"kb", "", "kb"},
      {" 42 ", " 42 ", ""},  // only number characters: the untrimmed input
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Two std::string arguments give make_pair the type the function returns, so number and unit
    // are compared in one step.
    EXPECT_EQ(SplitQuantifiersUnits(c.text), std::make_pair(std::string(c.number), std::string(c.unit)));
  }
}

TEST(TextSplit, GetBetween) {
  struct Case {
    const char* text;
    const char* left;
    const char* right;
    int64_t n;
    const char* want;
  } cases[] = {
      {"[a][b]", "[", "]", 0, "a"},
      {"[a][b]", "[", "]", 1, "b"},
      {"[a][b]", "[", "]", 2, ""},
      {"x[a]y[b", "[", "]", 1, ""},   // right delimiter missing
      {"x]a[", "[", "]", 0, ""},      // right only before left
      {"{{a}}{{bc}}", "{{", "}}", 1, "bc"},
      {"[a]xy", "[", "]", 1, ""},     // no second pair
      {"[a]]", "[", "]", 1, ""},      // rest "]" not longer than the left delimiter
      {"[]", "[", "]", 0, ""},
      {"abc", "", "", 3, ""},         // empty delimiters never loop
      {"a|b|c", "", "|", 1, "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " #" + std::to_string(c.n));
    // For n = 1 in "{{a}}{{bc}}" the first pass drops "{{a}}" and the second reads "bc" from what
    // is left.
    EXPECT_EQ(GetBetween(c.text, c.left, c.right, c.n), c.want);
  }
}

TEST(TextSplit, MergeSetsKeepsFirstOccurrenceOrder) {
  Strings a{"a", "a", "a"}, b{"b", "a"};
  EXPECT_EQ(MergeSets(a, b), (Strings{"a", "b"}));
  EXPECT_EQ(a, (Strings{"a", "a", "a"}));
  // The temporaries live until the end of the full expression, long enough for the pointers
  // MergeSets takes to them.
  EXPECT_EQ(MergeSets(Strings{"c", "b"}, Strings{}, Strings{"a", "c"}), (Strings{"c", "b", "a"}));
  // Without arguments the pack expands to an empty initializer list.
  EXPECT_EQ(MergeSets(), Strings{});
}

}  // namespace
}  // namespace corekit
