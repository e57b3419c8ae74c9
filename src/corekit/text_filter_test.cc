/*
 * Pins the edges of the character classes and runs both text functions over tables of cases, with
 * the case name traced on failure.
 */
#include "corekit/text_filter.h"

#include <gtest/gtest.h>

namespace corekit {
namespace {

TEST(TextFilter, CharacterClasses) {
  EXPECT_TRUE(IsChineseChar(0x4E00));
  EXPECT_TRUE(IsChineseChar(0x9FA5));
  EXPECT_FALSE(IsChineseChar(0x9FA6));
  EXPECT_FALSE(IsChineseChar('a'));
  for (uint8_t b : {9, 10, 13, 0x20, 0x7E}) EXPECT_TRUE(IsAsciiPrintChar(b)) << int(b);
  for (uint8_t b : {0, 11, 0x1F, 0x7F, 0x80}) EXPECT_FALSE(IsAsciiPrintChar(b)) << int(b);
}

TEST(TextFilter, DelNonChineseCharEx) {
  // Some literals are split behind a hex escape because an escape takes in every hex digit that
  // follows: "\x01" and "b" in one literal would read as the single escape \x01b.
  struct Case {
    const char* name;
    const char* text;
    const char* want;
  } cases[] = {
      {"run after kept text", "ab\u00a9\u00a9中", "ab_中"},
      {"run at the start", "\u00a9\u00a9ab", "ab"},
      {"L with stroke", "a\u0141b", "a_b"},
      {"invalid bytes", "a\xff\xfe" "b", "a_b"},
      {"run at the end", "a\u00a9", "a_"},
      {"controls", "a\t\r\n\x01" "b", "a\t\r\n_b"},
      {"chinese beside a run", "中\u00a9文", "中_文"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DelNonChineseCharEx(c.text, '_'), c.want);
  }
  // The replacement is a code point, so 0x00B7 arrives as the two UTF-8 bytes of U+00B7.
  EXPECT_EQ(DelNonChineseCharEx("a\u00a9b", 0x00B7), "a\u00b7b");
}

TEST(TextFilter, EscapeJsonStrSimple) {
  struct Case {
    const char* name;
    // A std::string rather than a C string, so that the case built with the explicit length 3
    // keeps its trailing NUL byte.
    std::string text;
    std::string want;
  } cases[] = {
      {"seven escapes", "\b\t\n\f\r\"\\", "\\b\\t\\n\\f\\r\\\"\\\\"},
      {"other controls copied", std::string("\x01\x1f\0", 3), std::string("\x01\x1f\0", 3)},
      {"utf-8 copied", "中/é", "中/é"},
      {"invalid byte", "a\xc3(", "a\xef\xbf\xbd("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapeJsonStrSimple(c.text), c.want);
  }
}

}  // namespace
}  // namespace corekit
