#include "hux/goutils/utils/text_list.h"

#include <gtest/gtest.h>

#include "hux/goutils/utils/quick_search.h"
#include "hux/goutils/utils/text_case.h"

namespace utils {
namespace {

using Elements = std::vector<std::string>;

TEST(TextList, RangeStringSepPassesElements) {
  struct Case {
    const char* name;
    const char* text;
    int64_t stop_at;  // index whose visit answers stop; -1 never
    Elements want;
  } cases[] = {
      {"empty element kept", "a,,b,", -1, {"a", "", "b"}},
      {"final element", "a,b", -1, {"a", "b"}},
      {"no separator", "field", -1, {"field"}},
      {"empty text", "", -1, {}},
      {"separator only", ",", -1, {""}},
      {"stop at first", "a,b,c", 0, {"a"}},
      {"final element's answer ignored", "a,b", 1, {"a", "b"}},
      {"other separators ignored", "中，文", -1, {"中，文"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Elements got;
    const int64_t n = RangeStringSep(c.text, ',', [&](int64_t i, std::string_view e) {
      EXPECT_EQ(i, static_cast<int64_t>(got.size()));
      got.emplace_back(e);
      return i != c.stop_at;
    });
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(n, static_cast<int64_t>(c.want.size()));
  }
  Elements got;
  EXPECT_EQ(RangeStringSep("a，b", U'，', [&](int64_t, std::string_view e) {
              got.emplace_back(e);
              return true;
            }), 2);
  EXPECT_EQ(got, (Elements{"a", "b"}));
}

TEST(TextList, RangeStringSep2EitherSeparator) {
  struct Case {
    const char* text;
    Elements want;
  } cases[] = {
      {"name", {"name"}},
      {"a,b;c", {"a", "b", "c"}},
      {"a;;b", {"a", "", "b"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Elements got;
    const int64_t n = RangeStringSep2(c.text, [&](int64_t, std::string_view e) {
      got.emplace_back(e);
      return true;
    }, ',', ';');
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(n, static_cast<int64_t>(c.want.size()));
  }
}

TEST(TextList, ElementsOfSeparatedLists) {
  EXPECT_EQ(FindNonElement("a,b", "b,c,d", ','), "c,d");
  EXPECT_EQ(FindNonElement("a,b", "a,b", ','), "");
  EXPECT_EQ(FindNonElement("", "x|y", '|'), "x|y");
  EXPECT_EQ(FindNonElement("ab", "a", ','), "a") << "elements, not substrings";
  EXPECT_TRUE(ContainElement("a,b,c", "c", ','));
  EXPECT_FALSE(ContainElement("a,bc", "b", ','));
}

TEST(TextList, ListsOfTexts) {
  Elements list{"a", "bb", "c", "dd"};
  DeleteStrlstEle(list, [](const std::string& s) { return s.size() == 2; });
  EXPECT_EQ(list, (Elements{"a", "c"}));
  EXPECT_EQ(CheckGetStrlist(list, 1, "def"), "c");
  EXPECT_EQ(CheckGetStrlist(list, 2, "def"), "def");
  EXPECT_EQ(CheckGetStrlist(list, -1, "def"), "def");
  EXPECT_EQ(JoinIfNoEmpty("/", {"a", "b"}), "a/b");
  EXPECT_EQ(JoinIfNoEmpty("/", {"a", ""}), "");
  EXPECT_EQ(StrIndex("c", list), 1);
  EXPECT_EQ(StrIndex("C", list), -1);
  EXPECT_TRUE(CheckGetValInlst(std::string("b"), "a", "b"));
  EXPECT_FALSE(CheckGetValInlst(3, 1, 2));
}

TEST(TextCase, UnicodeLowerCase) {
  const Elements list{"Alpha", "ÄRGER", "ΣΟΦΙΑ"};
  struct Case {
    const char* text;
    int64_t want;
  } cases[] = {{"ALPHA", 0}, {"ärger", 1}, {"σοφια", 2}, {"beta", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrIndexIgnoreCase(c.text, list), c.want);
  }
  EXPECT_EQ(CompareIgnoreCase("ÄB", "äb"), 0);
  EXPECT_EQ(CompareIgnoreCase("a", "B"), -1);
  EXPECT_EQ(CompareIgnoreCase("b", "A"), 1);
  EXPECT_EQ(CompareIgnoreCase("ab", "A"), 1);
}

TEST(QuickSearch, FoundOrInsertionIndex) {
  const std::vector<int64_t> sorted{2, 4, 6, 8};
  struct Case {
    int64_t want;
    std::pair<int64_t, int64_t> result;
  } cases[] = {{2, {0, 1}}, {8, {3, 4}}, {6, {2, 3}}, {1, {-1, 0}}, {5, {-1, 2}}, {9, {-1, 4}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(QuickSearchOrInsertIdx(static_cast<int64_t>(sorted.size()),
                                     [&](int64_t i) { return c.want - sorted[i]; }),
              c.result);
  }
  EXPECT_EQ(QuickSearchOrInsertIdx(0, [](int64_t) -> int64_t { ADD_FAILURE(); return 0; }),
            std::make_pair(int64_t{-1}, int64_t{0}));
}

}  // namespace
}  // namespace utils
