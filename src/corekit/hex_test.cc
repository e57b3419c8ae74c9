#include "corekit/hex.h"

#include <gtest/gtest.h>

#include <vector>

#include "corekit/digest.h"

namespace corekit {
namespace {

TEST(Hex, HexStrToBuf) {
  struct Case {
    const char* text;
    std::string want;
  } cases[] = {
      {"0a 0B\r\nzz11", "\x0a\x0b"},
      {"abc", "\xab"},
      {"\t0 1\t02", std::string("\x01\x02", 2)},
      {"0g12", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HexStrToBuf(c.text), c.want);
  }
}

TEST(Hex, RangeByteFromHexStrCountsTheRefusedByte) {
  std::vector<uint8_t> got;
  auto all = [&got](uint8_t b) { got.push_back(b); return true; };
  EXPECT_EQ(RangeByteFromHexStr("01 02\r\n03", all), 3);
  EXPECT_EQ(got, (std::vector<uint8_t>{1, 2, 3}));

  got.clear();
  EXPECT_EQ(RangeByteFromHexStr("01\t02", all), 1);  // tabs are not removed

  got.clear();
  auto stop_at_two = [&got](uint8_t b) { got.push_back(b); return b != 2; };
  EXPECT_EQ(RangeByteFromHexStr("010203", stop_at_two), 2);
  EXPECT_EQ(got, (std::vector<uint8_t>{1, 2}));
}

TEST(Hex, DigitsAndBufToHexStr) {
  EXPECT_TRUE(IsHexChar('f'));
  EXPECT_TRUE(IsHexChar('F'));
  EXPECT_FALSE(IsHexChar('g'));
  EXPECT_EQ(HexValue('b'), 11);
  EXPECT_EQ(HexValue('9'), 9);

  std::string buf("\x01\xab\xff", 3);
  EXPECT_EQ(BufToHexStr(buf, 0, " "), "01 AB FF ");
  EXPECT_EQ(BufToHexStr(buf, 2, ""), "01AB");
  EXPECT_EQ(BufToHexStr(buf, 9, "-"), "01-AB-FF-");
  EXPECT_EQ(BufToHexStr("", -1, " "), "");
}

TEST(Hex, ObjectHexAddr) {
  int x = 0;
  char want[32];
  snprintf(want, sizeof(want), "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&x)));
  EXPECT_EQ(ObjectHexAddr(&x), want);
  EXPECT_EQ(ObjectHexAddr(nullptr), "0x0");
}

TEST(Digest, MD5Buf) {
  EXPECT_EQ(MD5Buf(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(MD5Buf("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
}  // namespace corekit
