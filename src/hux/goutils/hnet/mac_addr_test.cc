/*
 * Checks the choice of address on made-up lists, then the text form against what the running
 * machine reports, which may be no address.
 */
#include "hux/goutils/hnet/mac_addr.h"

#include <gtest/gtest.h>

namespace hnet {
namespace {

TEST(FirstMacOf, SkipsShortAndZeroPrefixedAddresses) {
  // The length is given because the leading zero byte would otherwise end the string at once.
  const std::string zeroPrefixed("\x00\x00\x00\x11\x22\x33", 6);
  const std::string a("\x02\xaa\xbb\xcc\xdd\xee", 6);
  const std::string b("\x02\x01\x02\x03\x04\x05", 6);
  EXPECT_EQ(FirstMacOf({{1, ""}, {2, zeroPrefixed}, {3, a}}), a);
  EXPECT_EQ(FirstMacOf({{5, a}, {4, b}}), b) << "lowest index";
  EXPECT_EQ(FirstMacOf({{4, a}, {4, b}}), a) << "first listed among equals";
  EXPECT_EQ(FirstMacOf({{1, "\x02\x01\x02"}}), "");
  EXPECT_EQ(FirstMacOf({}), "");
}

TEST(GetFirstMacAsStringEx, LowerCaseHexPairs) {
  auto [mac, err] = GetFirstMacEx();
  ASSERT_FALSE(err);
  std::string text = GetFirstMacAsStringEx();
  if (mac.empty()) {
    EXPECT_EQ(text, "");
    return;
  }
  // Two digits per byte and a colon between bytes: 6 bytes give 17 characters, with colons at 2,
  // 5, 8, 11 and 14.
  ASSERT_EQ(text.size(), mac.size() * 3 - 1);
  for (size_t i = 0; i < text.size(); i++) {
    if (i % 3 == 2) {
      EXPECT_EQ(text[i], ':');
    } else {
      EXPECT_TRUE(std::isdigit(text[i]) || (text[i] >= 'a' && text[i] <= 'f')) << text;
    }
  }
}

}  // namespace
}  // namespace hnet
