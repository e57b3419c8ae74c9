#include "hux/goutils/utils/bytes_builder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <type_traits>

#include "corekit/byte_builder.h"
#include "hux/goutils/utils/bytes_builder_bits.h"

namespace utils {
namespace {

static_assert(!std::is_convertible_v<corekit::BytesBuilder, BytesBuilder>);
static_assert(!std::is_convertible_v<BytesBuilder, corekit::BytesBuilder>);

TEST(UtilsBytesBuilder, ChainsAsItsOwnTypeAndGuardsCopies) {
  BytesBuilder b = NewBytesBuilder();
  BytesBuilder& same = b.AppendStr("ab").WriteUInt16_BE(0x0102).AppendLine("");
  EXPECT_EQ(&same, &b);
  EXPECT_EQ(b.String(), std::string("ab\x01\x02\r\n", 6));
  b.CheckSize(6, 2);
  b.SetBitI32(6, 0, 16, -1);
  EXPECT_EQ(b.GetBitI(6, 0, 16), -1);
  EXPECT_THROW(b.GetBitU(6, 1, 16), std::out_of_range);
  BytesBuilder copy = b;
  EXPECT_THROW(copy.WriteByte(0), std::logic_error);
}

TEST(UtilsBytesBuilder, BitHelpers) {
  EXPECT_EQ(GetBitOnU32(0xF0F0F0F0), 16);
  EXPECT_EQ(GetBitOnU64(~0ull), 64);
  EXPECT_EQ(GetBitOnU64(0), 0);
  const uint64_t top = 1ull << 63;
  EXPECT_TRUE(GetBitValue0(top, 1));
  EXPECT_FALSE(GetBitValue0(top, 2));
  EXPECT_TRUE(GetBitValue0(1, 64));
  EXPECT_FALSE(GetBitValue0(~0ull, 0));
  EXPECT_FALSE(GetBitValue0(~0ull, 65));
  for (uint8_t n = 0; n < 8; ++n) {
    SCOPED_TRACE(int(n));
    const uint8_t v = SetU8BitValue0(0, n);
    EXPECT_EQ(GetBitOnU32(v), 1);
    EXPECT_TRUE(GetU8BitValue0(v, n));
    EXPECT_FALSE(GetU8BitValue0(static_cast<uint8_t>(~v), n));
  }
  EXPECT_EQ(SetU8BitValue0(0, 0), 0x01);  // the flag bit the RTCM packer uses
  EXPECT_EQ(SetU8BitValue0(0x10, 8), 0x10);
  EXPECT_EQ(Bool2Byte(true), 1);
  EXPECT_EQ(Bool2Byte(false), 0);
  EXPECT_EQ(Bool2Str(true), "true");
  EXPECT_EQ(Bool2Str(false), "false");
}

TEST(UtilsBytesBuilder, ReadLBytes) {
  struct Case {
    const char* name;
    std::string input;
    size_t dest;
    int64_t n;
    const char* err;
    std::string want;
  } cases[] = {
      {"first n", "abcdef", 4, 2, "", std::string("ab\0\0", 4)},
      {"zero means all", "abcdef", 4, 0, "", "abcd"},
      {"past dest means all", "abcdef", 4, 9, "", "abcd"},
      {"short stream", "ab", 4, 0, "EOF", std::string("ab\0\0", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.input);
    std::string dest(c.dest, '\0');
    const corekit::Error err = ReadLBytes(in, dest, c.n);
    EXPECT_EQ(err.Error(), c.err);
    EXPECT_EQ(dest, c.want);
  }
}

}  // namespace
}  // namespace utils
