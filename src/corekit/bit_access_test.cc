#include "corekit/bit_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace corekit {
namespace {

// The field one bit at a time, straight from the numbering rule.
uint64_t SlowGet(const std::string& s, int64_t p, int64_t w) {
  uint64_t acc = 0;
  for (int64_t i = p; i < p + w; ++i) acc = acc * 2 + ((static_cast<uint8_t>(s[i / 8]) >> (7 - i % 8)) & 1);
  return acc;
}

void SlowSet(std::string& s, int64_t p, int64_t w, uint64_t v) {
  for (int64_t i = p, bit = w - 1; i < p + w; ++i, --bit) {
    const auto mask = static_cast<char>(1 << (7 - i % 8));
    s[i / 8] = static_cast<char>(((v >> bit) & 1) ? (s[i / 8] | mask) : (s[i / 8] & ~mask));
  }
}

std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// An exactly sized heap copy, so that the sanitizer sees any read past it.
struct ExactBuf {
  explicit ExactBuf(const std::string& s) : p(new char[s.size()]), n(s.size()) { std::memcpy(p.get(), s.data(), n); }
  std::string_view view() const { return {p.get(), n}; }
  std::span<char> span() { return {p.get(), n}; }
  std::unique_ptr<char[]> p;
  size_t n;
};

TEST(BitAccess, ReadsEveryOffsetAndWidthLikeTheBitwiseRule) {
  const std::string data = RandomBytes(24, 1);
  const int64_t bits = 24 * 8;
  // Fields ending at every position near the end as well as in the middle.
  for (int64_t w = 1; w <= 64; ++w) {
    for (int64_t p = 0; p + w <= bits; ++p) {
      ExactBuf buf(data.substr(0, static_cast<size_t>((p + w + 7) / 8)));
      ASSERT_EQ(GetBitU64(buf.view(), p, w), SlowGet(data, p, w)) << "p=" << p << " w=" << w;
      ASSERT_EQ(GetBitU64(data, p, w), SlowGet(data, p, w)) << "p=" << p << " w=" << w;
    }
  }
}

TEST(BitAccess, WidthsAboveSixtyFourKeepTheLastBits) {
  const std::string data = RandomBytes(16, 2);
  for (int64_t p = 0; p < 8; ++p) {
    for (int64_t w = 65; p + w <= 128; w += 7) {
      EXPECT_EQ(GetBitU64(data, p, w), SlowGet(data, p + w - 64, 64)) << p << "," << w;
    }
  }
}

TEST(BitAccess, WritesEveryOffsetAndWidthLeavingNeighboursAlone) {
  const std::string base = RandomBytes(24, 3);
  std::mt19937_64 rng(4);
  for (int64_t w = 1; w <= 64; ++w) {
    for (int64_t p = 0; p + w <= 24 * 8; ++p) {
      const uint64_t v = rng();
      std::string want = base;
      SlowSet(want, p, w, v);
      ExactBuf got(base.substr(0, static_cast<size_t>((p + w + 7) / 8)));
      SetBitU64(got.span(), p, w, v);
      ASSERT_EQ(std::string(got.view()), want.substr(0, got.n)) << "p=" << p << " w=" << w;
      std::string whole = base;
      SetBitU64(whole, p, w, v);
      ASSERT_EQ(whole, want) << "p=" << p << " w=" << w;
    }
  }
}

TEST(BitAccess, RtcmHeaderFields) {
  const std::string hdr("\xD3\x00\x13", 3);
  EXPECT_EQ(GetBitU(hdr, 0, 12), 0xD30u);
  EXPECT_EQ(GetBitU(hdr, 14, 10), 19u);
  EXPECT_EQ(GetBitU64(hdr, 0, 0), 0u);
}

TEST(BitAccess, SignedReads) {
  struct Case {
    const char* name;
    std::string bytes;
    int64_t p, w;
    int32_t want;
  } cases[] = {
      {"4 bits 1111", std::string("\xF0", 1), 0, 4, -1},
      {"4 bits 0111", std::string("\x70", 1), 0, 4, 7},
      {"32 bits all ones", std::string("\xFF\xFF\xFF\xFF", 4), 0, 32, -1},
      {"32 bits sign only", std::string("\x80\x00\x00\x00", 4), 0, 32, INT32_MIN},
      {"width 0", std::string("\xFF", 1), 0, 0, 0},
      {"1 bit set", std::string("\x01", 1), 7, 1, -1},
      {"across bytes", std::string("\x0F\xF0", 2), 4, 8, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetBitI32(c.bytes, c.p, c.w), c.want);
  }
}

TEST(BitAccess, SignedWritesRoundTripAtEveryWidth) {
  std::mt19937_64 rng(5);
  std::string buf(16, '\0');
  for (int64_t w = 1; w <= 64; ++w) {
    for (int64_t p : {0, 3, 7, 13}) {
      const int64_t lo = w == 64 ? INT64_MIN : -(int64_t{1} << (w - 1));
      const int64_t hi = w == 64 ? INT64_MAX : (int64_t{1} << (w - 1)) - 1;
      for (int64_t v : {lo, hi, int64_t{0}, int64_t{-1}, static_cast<int64_t>(rng()) >> (64 - w)}) {
        SetBitI64(buf, p, w, v);
        uint64_t u = GetBitU64(buf, p, w);
        if (w < 64 && (u >> (w - 1)) & 1) u |= ~0ull << w;  // two's complement sign extension
        ASSERT_EQ(static_cast<int64_t>(u), v) << "p=" << p << " w=" << w;
        if (w <= 32) {
          ASSERT_EQ(GetBitI32(buf, p, w), v) << "p=" << p << " w=" << w;
        }
      }
    }
  }
}

TEST(BitAccess, SignedWritesOutsideTheRangeKeepTheSign) {
  std::string b(1, '\0');
  SetBitI64(b, 0, 8, -1);
  EXPECT_EQ(static_cast<uint8_t>(b[0]), 0xFF);
  SetBitI64(b, 0, 8, 200);
  EXPECT_EQ(static_cast<uint8_t>(b[0]), 0x48);
  SetBitI64(b, 0, 4, 9);
  EXPECT_EQ(GetBitI32(b, 0, 4), 1);
  SetBitI64(b, 0, 4, -9);
  EXPECT_EQ(GetBitI32(b, 0, 4), -1);
}

TEST(BitAccess, WriteWidthOutsideOneToSixtyFourChangesNothing) {
  std::string b("\x5A\x5A", 2);
  SetBitU64(b, 0, 0, ~0ull);
  SetBitU64(b, 0, 65, ~0ull);
  SetBitI64(b, 0, 0, -1);
  EXPECT_EQ(b, std::string("\x5A\x5A", 2));
  SetBitU64(b, 2, 3, 0xFF);  // 01 111 010 ...
  EXPECT_EQ(static_cast<uint8_t>(b[0]), 0x7A);
  EXPECT_EQ(static_cast<uint8_t>(b[1]), 0x5A);
}

TEST(BitAccess, FieldsPastTheBytesThrowInsteadOfReading) {
  struct Case {
    int64_t n, p, w;
  } cases[] = {
      {0, 0, 1}, {1, 0, 9}, {1, 1, 8}, {3, 20, 5}, {8, 1, 64}, {9, 8, 65}, {9, 9, 64}, {2, -1, 4},
      {2, 0, INT64_MAX}, {2, INT64_MAX - 3, 8}, {8, 0, 65},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "n=" << c.n << " p=" << c.p << " w=" << c.w);
    ExactBuf buf(std::string(static_cast<size_t>(c.n), '\xFF'));
    EXPECT_THROW(GetBitU64(buf.view(), c.p, c.w), std::out_of_range);
    EXPECT_THROW(GetBitU(buf.view(), c.p, c.w), std::out_of_range);
    EXPECT_THROW(GetBitI32(buf.view(), c.p, c.w), std::out_of_range);
    if (c.w <= 64) {
      EXPECT_THROW(SetBitU64(buf.span(), c.p, c.w, 0), std::out_of_range);
      EXPECT_THROW(SetBitI64(buf.span(), c.p, c.w, -1), std::out_of_range);
    }
    EXPECT_EQ(std::string(buf.view()), std::string(static_cast<size_t>(c.n), '\xFF'));
  }
  ExactBuf eight(std::string(8, '\x81'));
  EXPECT_EQ(GetBitU64(eight.view(), 0, 64), 0x8181818181818181ull);
  EXPECT_EQ(GetBitU64(eight.view(), 63, 1), 1u);
}

}  // namespace
}  // namespace corekit
