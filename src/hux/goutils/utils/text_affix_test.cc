#include "hux/goutils/utils/text_affix.h"

#include <gtest/gtest.h>

#include "hux/goutils/utils/text_width.h"

namespace utils {
namespace {

TEST(TextAffix, TrimAndLeftStr) {
  struct Case {
    const char* name;
    std::string got, want;
  } cases[] = {
      {"trim keeps inner blanks", Trim("\ta b\r\n"), "a b"},
      {"trim of blanks only", Trim(" \r\n\t"), ""},
      {"trim leaves other spaces", Trim("\v x \f"), "\v x \f"},
      {"left counts characters", LeftStr("中文ab", 3), "中文a"},
      {"left of a short text", LeftStr("ab", 5), "ab"},
      {"left of zero", LeftStr("ab", 0), ""},
      {"left keeps an invalid byte whole", LeftStr("\xFF" "ab", 1), "\xFF"},
      {"blank runs", ReplaceMultiSpace2One("  a   b\t\t c "), " a b\t\t c "},
      {"combine", CombineIfNotEmpty("-", "plugs"), "-plugs"},
      {"combine of empty", CombineIfNotEmpty("-", ""), ""},
      {"add prefix", CheckAddPrefix("b", "a/"), "a/b"},
      {"prefix present", CheckAddPrefix("a/b", "a/"), "a/b"},
      {"add suffix", CheckAddSuffix("dir", "/"), "dir/"},
      {"suffix present", CheckAddSuffix("dir/", "/"), "dir/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(TextAffix, CheckTrimFamily) {
  struct Case {
    const char* name;
    std::pair<std::string, bool> got, want;
  } cases[] = {
      {"prefix", CheckTrimPrefix("abc", "ab"), {"c", true}},
      {"no prefix", CheckTrimPrefix("abc", "b"), {"abc", false}},
      {"suffix", CheckTrimSuffix("abc", "bc"), {"a", true}},
      {"no suffix", CheckTrimSuffix("abc", "b"), {"abc", false}},
      {"quoted", CheckTrimQuoteString("${name}", "${", "}"), {"name", true}},
      {"marks only", CheckTrimQuoteString("${}", "${", "}"), {"${}", false}},
      {"overlapping marks", CheckTrimQuoteString("aba", "ab", "ba"), {"aba", false}},
      {"no right mark", CheckTrimQuoteString("${name", "${", "}"), {"${name", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(TextAffix, ObjectHexAddrIsLowerHex) {
  int x = 0;
  const std::string addr = ObjectHexAddr(&x);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%p", static_cast<void*>(&x));
  EXPECT_EQ(addr, buf);
  EXPECT_EQ(addr.find_first_of("ABCDEF"), std::string::npos);
  EXPECT_EQ(ObjectHexAddr(nullptr), "0x0");
}

TEST(TextWidth, FillToWidth) {
  struct Case {
    const char* name;
    std::string got, want;
  } cases[] = {
      {"one-byte pad", AddPrefixForWidth("7", 3, "0"), "007"},
      {"long pad cut", AddPrefixForWidth("7", 4, "ab"), "aba7"},
      {"empty pad is a blank", AddPrefixForWidth("7", 2, ""), " 7"},
      {"already wide", AddPrefixForWidth("abc", 3, "0"), "abc"},
      {"too wide", AddPrefixForWidth("abcd", 3, "0"), "abcd"},
      {"pad cut inside a character", AddPrefixForWidth("x", 3, "中"), std::string("\xE4\xB8") + "x"},
      {"suffix", AddSuffixForWidth("7", 4, "ab"), "7aba"},
      {"suffix at width", AddSuffixForWidth("abc", 3, "0"), "abc"},
      {"floats", FormatFloatVlst("%.1f", 6, 0, {1.26, -3}), "   1.3  -3.0"},
      {"floats to total width", FormatFloatVlst("%.0f", 3, 8, {1, 2}), "  1  2  "},
      {"floats wider than width", FormatFloatVlst("%.2f", 2, 0, {10}), "10.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

}  // namespace
}  // namespace utils
