#include "hux/goutils/utils/text_escape.h"

#include <gtest/gtest.h>

namespace utils {
namespace {

struct EscapeCase {
  const char* name;
  std::string in, want;
};

void RunCases(std::string (*escape)(std::string_view), const std::vector<EscapeCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(escape(c.in), c.want);
  }
}

TEST(TextEscape, EscapeSQLStr) {
  RunCases(EscapeSQLStr, {
                             {"apostrophe", "it's", "it''s"},
                             {"backslash", R"(a\b)", R"(a\\b)"},
                             {"rest unchanged", "\"中\"\n", "\"中\"\n"},
                             {"invalid byte", "a\xC0z", "a\uFFFDz"},
                         });
}

TEST(TextEscape, EscapeJsonStrSimple) {
  RunCases(EscapeJsonStrSimple, {
                                    {"named escapes", "\b\t\n\f\r\"\\", R"(\b\t\n\f\r\"\\)"},
                                    {"other controls copied", std::string("\x01\x1F\0", 3),
                                     std::string("\x01\x1F\0", 3)},
                                    {"characters copied", "é中😀/", "é中😀/"},
                                    {"lone continuation", "\x80", "\uFFFD"},
                                    {"truncated", "\xE4\xB8", "\uFFFD\uFFFD"},
                                    {"overlong", "\xC1\xBF", "\uFFFD\uFFFD"},
                                    {"surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
                                    {"above U+10FFFF", "\xF4\x90\x80\x80",
                                     "\uFFFD\uFFFD\uFFFD\uFFFD"},
                                });
}

TEST(TextEscape, EscapeJsonStrIsAscii) {
  RunCases(EscapeJsonStr, {
                              {"named escapes", "a\"b\\c\n", R"(a\"b\\c\n)"},
                              {"ascii copied", std::string("x\x01/", 3), std::string("x\x01/", 3)},
                              {"U+4E2D", "中", R"(\u4E2D)"},
                              {"U+1F600 surrogates", "😀", R"(\uD83D\uDE00)"},
                              {"U+00E9 escaped, not a raw byte", "é", R"(\u00E9)"},
                              {"U+0080", "\xC2\x80", R"(\u0080)"},
                              {"U+0100", "Ā", R"(\u0100)"},
                              {"U+FFFF", "\xEF\xBF\xBF", R"(\uFFFF)"},
                              {"U+10000", "\xF0\x90\x80\x80", R"(\uD800\uDC00)"},
                              {"U+10FFFF", "\xF4\x8F\xBF\xBF", R"(\uDBFF\uDFFF)"},
                              {"invalid byte", "a\xFFz", R"(a\uFFFDz)"},
                          });
}

TEST(TextEscape, UnEscapeStr4Line) {
  RunCases(UnEscapeStr4Line, {
                                 {"quotes and slash", R"(\"\'\/\\)", "\"'/\\"},
                                 {"controls", R"(\a\b\f\n\r\t\v)", "\a\b\f\n\r\t\v"},
                                 {"other byte kept", R"(\x\中)", "x中"},
                                 {"final backslash dropped", "ab\\", "ab"},
                                 {"plain", "a b", "a b"},
                             });
}

// What could start a line of its own or steer a terminal, as the log and
// records take it.
TEST(TextEscape, QuoteControlsForOneLine) {
  RunCases(QuoteControls, {
                              {"line breaks", "a\nb\rc", R"(a\nb\rc)"},
                              {"C0 and DEL", std::string("\x01\x1b[31m\x7f\0", 8), R"(\x01\x1b[31m\x7f\x00)"},
                              {"tab stays", "a\tb", "a\tb"},
                              {"NEL", "a\xC2\x85" "b", R"(a\u0085b)"},
                              {"CSI", "\xC2\x9B" "31m", R"(\u009b31m)"},
                              {"first and last C1", "\xC2\x80\xC2\x9F", R"(\u0080\u009f)"},
                              {"line separator", "a\xE2\x80\xA8" "b", R"(a\u2028b)"},
                              {"paragraph separator", "\xE2\x80\xA9", R"(\u2029)"},
                              {"neighbours stay", "\xC2\xA0\xE2\x80\xA6中é", "\xC2\xA0\xE2\x80\xA6中é"},
                              {"cut sequences stay", "\xC2", "\xC2"},
                          });
}

}  // namespace
}  // namespace utils
