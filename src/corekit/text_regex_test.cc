#include "corekit/text_regex.h"

#include <gtest/gtest.h>

namespace corekit {
namespace {

TEST(TextRegex, ReplaceRegTemplates) {
  struct Case {
    const char* text;
    const char* expr;
    const char* repl;
    const char* want;
  } cases[] = {
      {"a1b22", "[0-9]+", "#", "a#b#"},
      {"k=v", "(\\w+)=(\\w+)", "$2=$1", "v=k"},
      {"k=v", "(?P<key>\\w+)=(\\w+)", "${key}:${2}", "k:v"},
      {"k=v", "(\\w)=", "$1x|", "|v"},      // "$1x" names the group "1x"
      {"k=v", "(\\w)=", "${1}x|", "kx|v"},
      {"ab", "a", "$$-$0-${0}", "$-a-ab"},
      {"ab", "a", "$-${-$", "$-${-$b"},     // no reference: "$" copied
      {"ab", "a", "$01", "b"},              // leading zero: a name, not group 1
      {"ab", "(x)?a", "[$1]", "[]b"},       // group that took no part
      {"abc", "", "-", "-a-b-c-"},
      {"中文", "", "|", "|中|文|"},
      {"aaa", "^a", "b", "baa"},
      {"baaa", "a*", "-", "-b-"},           // no empty match right behind a match
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " ~ " + c.expr + " -> " + c.repl);
    auto [out, err] = ReplaceReg(c.text, c.expr, c.repl);
    EXPECT_FALSE(err);
    EXPECT_EQ(out, c.want);
  }
}

TEST(TextRegex, ReplaceRegInvalidExpression) {
  auto [out, err] = ReplaceReg("abc", "(a", "x");
  EXPECT_TRUE(err);
  EXPECT_NE(err.Error(), "");
  EXPECT_EQ(out, "");
}

TEST(TextRegex, ReplaceAllLiteralWithoutCase) {
  struct Case {
    const char* text;
    const char* search;
    const char* repl;
    const char* want;
  } cases[] = {
      {"Host HOST host", "host", "[$0]", "[Host] [HOST] [host]"},
      {"a.b.c", ".", "/", "a/b/c"},               // no meaning as a pattern
      {"x(1)+x(1)", "(1)+", "$1", "xx(1)"},       // no groups: $1 is empty
      {"ÄRGER ärger", "ärger", "ok", "ok ok"},    // Unicode case folding
      {"Kelvin \u212a", "k", "_", "_elvin _"},
      {"$v", "$v", "$$", "$"},
      {"ab", "", "-", "-a-b-"},
      {"ab", "\xff", "-", "ab"},                  // no pattern can be built
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.search);
    EXPECT_EQ(ReplaceAll(c.text, c.search, c.repl), c.want);
  }
}

}  // namespace
}  // namespace corekit
