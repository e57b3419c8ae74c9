#include "corekit/subpub/route.h"

#include <gtest/gtest.h>

namespace subpub {
namespace {

TEST(RouteTest, SplitKeepsEmptyLevels) {
  EXPECT_EQ(SplitRoute(""), RouteLevels{""});
  EXPECT_EQ(SplitRoute("a//b"), (RouteLevels{"a", "", "b"}));
  EXPECT_EQ(SplitRoute("/a/"), (RouteLevels{"", "a", ""}));
}

TEST(RouteTest, MatchTable) {
  struct Case {
    const char* pattern;
    const char* topic;
    bool match;
  } cases[] = {
      {"a/#", "a", true},      {"a/#", "a/b", true},    {"a/#", "a/b/c", true}, {"a/#", "b", false},
      {"#", "x/y", true},      {"#", "", true},         {"+", "", true},        {"a/+", "a/b", true},
      {"a/+", "a/", true},     {"a/+", "a", false},     {"a/+", "a/b/c", false}, {"a/#/c", "a/x/y", true},
      {"a/b", "a/b", true},    {"a/b", "a/B", false},   {"a/b", "a/b/c", false}, {"a/b/c", "a/b", false},
      {"+/+", "a/b", true},    {"", "", true},          {"", "a", false},       {"DATA", "DATA", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.topic);
    EXPECT_EQ(MatchRoute(SplitRoute(c.pattern), SplitRoute(c.topic)), c.match);
  }
}

}  // namespace
}  // namespace subpub
