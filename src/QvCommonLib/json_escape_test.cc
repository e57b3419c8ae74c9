/*
 * Runs escaping and unescaping on short texts and compares the exact bytes that come out. The
 * tables go through two helpers that start from an empty string, so appending to text already
 * present has a test of its own.
 */
#include "QvCommonLib/json_escape.h"

#include <gtest/gtest.h>

namespace QvCommonLib {
namespace {

std::string Escape(std::string_view s, bool esc) {
  std::string out;
  EscapeJsonbyte(s, esc, out);
  return out;
}

std::string Unescape(std::string_view s, bool percent) {
  std::string out;
  UnEscapeStr(s, percent, out);
  return out;
}

// The text in the last check starts with two plain 8-byte words, so the quote falls in the third
// word and ends the word scan there.
TEST(EscapeJsonbyte, CharacterClasses) {
  const std::string text = "A\x07\xC3\xA9\xF0\x9F\x98\x80";  // A, U+0007, U+00E9, U+1F600
  EXPECT_EQ(Escape(text, true), "A\\u0007\\u00E9\\uD83D\\uDE00");
  EXPECT_EQ(Escape(text, false), "A\\u0007\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(Escape("q\"b\\\b\t\n\f\r\x1f/", false), "q\\\"b\\\\\\b\\t\\n\\f\\r\\u001F/");
  EXPECT_EQ(Escape("a\xFFz", false), "a\xEF\xBF\xBDz");
  EXPECT_EQ(Escape("a\xFFz", true), "a\\uFFFDz");
  // Invalid sequences are one U+FFFD per byte that starts no valid one.
  struct Row {
    // Some literals are split in two because a hex escape takes every hex digit that follows:
    // "\x87ab" would swallow the a and b.
    const char* in;
    // Expected with escNonASCII false; the field after it is for true.
    const char* kept;
    const char* escaped;
  } rows[] = {
      {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD", "\\uFFFD\\uFFFD"},          // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\\uFFFD\\uFFFD\\uFFFD"},  // surrogate
      {"\xF4\x90\x80\x80x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx", "\\uFFFD\\uFFFD\\uFFFD\\uFFFDx"},
      {"\xE4\xB8", "\xEF\xBF\xBD\xEF\xBF\xBD", "\\uFFFD\\uFFFD"},  // cut short
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\\uDBFF\\uDFFF"},  // U+10FFFF
      {"\xE4\xB8\xAD\xE6\x96\x87" "ab\"", "\xE4\xB8\xAD\xE6\x96\x87" "ab\\\"", "\\u4E2D\\u6587ab\\\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(Escape(row.in, false), row.kept);
    EXPECT_EQ(Escape(row.in, true), row.escaped);
  }
  // Long plain runs go through the word-at-a-time scan.
  EXPECT_EQ(Escape("abcdefghijklmnop\"abcdefgh", true), "abcdefghijklmnop\\\"abcdefgh");
}

TEST(EscapeJsonbyte, AppendsToDestination) {
  std::string out = "x:";
  EscapeJsonbyte("\"", true, out);
  EXPECT_EQ(out, "x:\\\"");
}

// The percent rows show what stays: %41 is the code of a hex digit and %0A is below 0x20. In %2525
// the first escape gives a percent sign that is not read again, so %25 is left.
TEST(UnEscapeStr, Cases) {
  struct Row {
    const char* in;
    bool percent;
    const char* out;
  } rows[] = {
      {"a\\nb\\t\\\"\\'\\/\\\\", false, "a\nb\t\"'/\\"},
      {"\\a\\b\\f\\r\\v", false, "\a\b\f\r\v"},
      {"\\q", false, "\\q"},
      {"\\u41x", false, "Ax"},
      {"\\u00e9", false, "\xC3\xA9"},
      {"\\u00411", false, "A1"},
      {"\\uZ", false, "uZ"},
      {"\\ud83d", false, "\xEF\xBF\xBD"},
      {"\\u4", false, "\x04"},
      {"\\u", false, "u"},
      {"end\\", false, "end\\"},
      {"%20", false, "%20"},
      {"a%20b", true, "a b"},
      {"%41", true, "%41"},
      {"%0A", true, "%0A"},
      {"%4", true, "%4"},
      {"%4x", true, "%4x"},
      {"%", true, "%"},
      {"%e4%b8%ad", true, "\xE4\xB8\xAD"},
      {"%2525", true, "%25"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(Unescape(row.in, row.percent), row.out);
  }
}

}  // namespace
}  // namespace QvCommonLib
