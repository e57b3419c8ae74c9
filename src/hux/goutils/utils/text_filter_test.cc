#include "hux/goutils/utils/text_filter.h"

#include <gtest/gtest.h>

namespace utils {
namespace {

TEST(TextFilter, CharacterClasses) {
  struct Case {
    char32_t c;
    bool print, chinese;
  } cases[] = {{' ', true, false},     {'~', true, false},     {'\t', true, false},
               {'\r', true, false},    {0x1F, false, false},   {0x7F, false, false},
               {0x4E00, false, true},  {0x9FA5, false, true},  {0x9FA6, false, false},
               {0x4DFF, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int64_t>(c.c));
    EXPECT_EQ(IsAsciiPrintChar(c.c), c.print);
    EXPECT_EQ(IsChineseChar(c.c), c.chinese);
  }
}

TEST(TextFilter, DelNonChinese) {
  struct Case {
    const char* name;
    std::string got, want;
  } cases[] = {
      {"run replaced once", DelNonChineseCharEx("ab©©中", '_'), "ab_中"},
      {"leading run leaves nothing", DelNonChineseCharEx("©©ab", '_'), "ab"},
      {"U+0141 removed", DelNonChineseCharEx("aŁb", '_'), "a_b"},
      {"trailing run", DelNonChineseCharEx("a\x01", '_'), "a_"},
      {"invalid bytes removed", DelNonChineseCharEx("a\xFF\xFE" "b", U'·'), "a·b"},
      {"plain filter", DelNonChineseChar("ab©中\x01\n"), "ab中\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(TextFilter, EncodingProbes) {
  struct Case {
    const char* name;
    std::string bytes;
    bool gbk;
  } cases[] = {
      {"lone 0x80 at the end", "ab\x80", false},
      {"GBK code", "\xB0\xA1", true},
      {"0x7F trail", "\xB0\x7F", false},
      {"lead at the end", "a\xB0", false},
      {"UTF-8 Chinese", "中", true},
      {"ascii", "abc", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HaveAnyGBK(c.bytes), c.gbk);
  }
  EXPECT_EQ(DetectBOMType("\xEF\xBB\xBFx"), 1);
  EXPECT_EQ(DetectBOMType("\xEF\xBB"), 0);
}

}  // namespace
}  // namespace utils
