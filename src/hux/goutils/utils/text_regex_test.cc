#include "hux/goutils/utils/text_regex.h"

#include <gtest/gtest.h>

namespace utils {
namespace {

TEST(TextRegex, ReplaceAllIsLiteralAndCaseless) {
  struct Case {
    const char* name;
    const char* text;
    const char* old;
    const char* repl;
    const char* want;
  } cases[] = {
      {"both cases", "Word and word", "WORD", "x", "x and x"},
      {"dollar template", "Word and word", "WORD", "$$", "$ and $"},
      {"whole match", "a.b A.B", "A.B", "<$0>", "<a.b> <A.B>"},
      {"special characters literal", "a+b aab", "a+b", "-", "- aab"},
      {"no match", "abc", "x", "y", "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReplaceAll(c.text, c.old, c.repl), c.want);
  }
}

TEST(TextRegex, ReplaceRegTemplates) {
  auto [out, err] = ReplaceReg("k1=v1;k2=v2", R"((?P<k>\w+)=(\w+))", "${2}:$k$9");
  EXPECT_FALSE(err);
  EXPECT_EQ(out, "v1:k1;v2:k2");
  auto [bad, bad_err] = ReplaceReg("abc", "(", "x");
  EXPECT_TRUE(bad_err);
  EXPECT_FALSE(bad_err.Error().empty());
  EXPECT_EQ(bad, "");
}

}  // namespace
}  // namespace utils
