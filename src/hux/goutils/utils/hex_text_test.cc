#include "hux/goutils/utils/hex_text.h"

#include <gtest/gtest.h>

namespace utils {
namespace {

TEST(HexText, CharactersAndValues) {
  struct Case {
    char32_t c;
    bool hex;
    int64_t value;
  } cases[] = {{'0', true, 0},  {'9', true, 9},    {'a', true, 10},  {'f', true, 15},
               {'A', true, 10}, {'F', true, 15},   {'G', false, 16}, {'g', false, 48},
               {'-', false, -10}, {U'中', false, 0x4E2D - 55}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int64_t>(c.c));
    EXPECT_EQ(IsHexChar(c.c), c.hex);
    EXPECT_EQ(HexValue(c.c), c.value);
  }
}

TEST(HexText, HexTexts) {
  struct Case {
    const char* name;
    std::string got, want;
  } cases[] = {
      {"binary", Binary2Hex(std::string("\x00\xAB\x7F", 3)), "00AB7F"},
      {"binary empty", Binary2Hex(""), ""},
      {"separated", BufToHexStr("\x01\xFE", 0, " "), "01 FE "},
      {"first n", BufToHexStr("\x01\x02\x03", 2, ","), "01,02,"},
      {"n past the end", BufToHexStr("\x01", 5, ""), "01"},
      {"base 16", DecimalToAny(10, 16, 2), "0A"},
      {"base 16 full", DecimalToAny(255, 16, 2), "FF"},
      {"too long", DecimalToAny(4096, 16, 2), "ERROR"},
      {"zero gives fill", DecimalToAny(0, 2, 3), "000"},
      {"zero width zero", DecimalToAny(0, 10, 0), ""},
      {"base 2", DecimalToAny(5, 2, 4), "0101"},
      {"negative", DecimalToAny(-1, 10, 4), "ERROR"},
      {"base 1", DecimalToAny(3, 1, 4), "ERROR"},
      {"base 17", DecimalToAny(3, 17, 4), "ERROR"},
      {"md5 empty", MD5Buf(""), "d41d8cd98f00b204e9800998ecf8427e"},
      {"md5", MD5Buf("abc"), "900150983cd24fb0d6963f7d28e17f72"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
  EXPECT_EQ(HexToInt("1F"), 31);
  EXPECT_EQ(HexToInt("ff"), 255);
  EXPECT_EQ(HexToInt(""), 0);
  EXPECT_EQ(HexToInt("G"), 16) << "non-digits read through HexValue";
}

TEST(HexText, RangeByteFromHexStr) {
  struct Case {
    const char* name;
    std::string text;
    size_t stop_after;  // bytes after which the visitor answers stop
    std::vector<uint8_t> want;
  } cases[] = {
      {"blanks and line ends dropped", "0A 1b\r\nZZ", 99, {0x0A, 0x1B}},
      {"odd last digit ignored", "abc", 99, {0xAB}},
      {"tab is not dropped", "01\t02", 99, {0x01}},
      {"stop counts the byte", "010203", 2, {0x01, 0x02}},
      {"empty", "", 99, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> got;
    const int64_t n = RangeByteFromHexStr(c.text, [&](uint8_t b) {
      got.push_back(b);
      return got.size() < c.stop_after;
    });
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(n, static_cast<int64_t>(c.want.size()));
  }
}

}  // namespace
}  // namespace utils
