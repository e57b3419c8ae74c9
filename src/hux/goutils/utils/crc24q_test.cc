/*
 * Holds the fast CRC against a slow bit-by-bit one, first on random bytes, then on RTCM 3 frames.
 * Pack1005 builds a frame from a Station and HandBuilt1005Frame reads its fields back; the capture
 * test walks a recorded stream frame by frame. BitwiseCrc24q shares no code with the
 * implementation, so a slip in the tables or the folding shows up as a difference.
 */
#include "hux/goutils/utils/crc24q.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "corekit/under_ci.h"
#include "hux/goutils/utils/bytes_builder.h"

namespace utils {
namespace {

// CRC-24Q one bit at a time, straight from the polynomial.
uint32_t BitwiseCrc24q(std::string_view s) {
  uint32_t crc = 0;
  for (char c : s) {
    // The uint8_t cast keeps a negative char from spreading its sign over the upper bits.
    crc ^= static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16;
    for (int i = 0; i < 8; ++i) {
      crc <<= 1;
      // The polynomial has bit 24 set, so this also clears the bit just shifted out and keeps crc
      // below 2^24.
      if (crc & 0x1000000) crc ^= 0x1864CFB;
    }
  }
  return crc & 0xFFFFFF;
}

TEST(CRC24Q, MatchesTheBitwiseDefinitionAtEveryLengthAndAlignment) {
  std::mt19937 rng(7);
  std::string data(4096 + 16, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  for (size_t start = 0; start < 9; ++start) {
    // Lengths up to 300 cross the points where the implementation changes method: 32 bytes, where
    // folding starts if the processor has it, and 128, where four lanes start.
    for (size_t n = 0; n <= 300; ++n) {
      const std::string_view part = std::string_view(data).substr(start, n);
      ASSERT_EQ(CRC24QBuf(part), BitwiseCrc24q(part)) << start << "+" << n;
      ASSERT_EQ(CRC24Q(std::string_view(data).substr(start), static_cast<int64_t>(n)), CRC24QBuf(part));
    }
  }
  EXPECT_EQ(CRC24QBuf(data), BitwiseCrc24q(data));
}

TEST(CRC24Q, KnownValuesAndLimits) {
  EXPECT_EQ(CRC24QBuf(""), 0u);
  EXPECT_EQ(CRC24Q("", 0), 0u);
  EXPECT_EQ(CRC24Q("abc", -1), 0u);
  EXPECT_EQ(CRC24QBuf("123456789"), 0xCDE703u);  // the usual check value of this CRC
  EXPECT_THROW(CRC24Q("abc", 4), std::out_of_range);
}

// Station coordinates message 1005, packed field by field the way the RTCM
// packer does it: reserve, header bytes, bit fields, CRC, cut.
struct Station {
  uint32_t id = 1234, itrf = 0;
  bool gps = true, glo = true, gal = false, ref_station = false, osc = true;
  // Beyond 32 bits, yet within the signed 38-bit fields, which reach about 1.37 * 10^11.
  int64_t x = -21700001234, y = 43900005678, z = 40700000001;  // 0.0001 m
  uint32_t quarter = 2;
};

std::string Pack1005(const Station& s) {
  constexpr int64_t kPayload = 19;
  BytesBuilder b;
  b.CheckSize(0, 3 + kPayload + 3);
  // The explicit length 3 is needed: as a C string the literal would end at its first zero byte.
  b.Replace(0, std::string("\xD3\0\0", 3));
  b.SetBitU32(0, 14, 10, kPayload);
  int64_t p = 24;
  auto put = [&](int64_t w, uint64_t v) {
    b.SetBitU64(0, p, w, v);
    p += w;
  };
  auto puts = [&](int64_t w, int64_t v) {
    b.SetBitI64(0, p, w, v);
    p += w;
  };
  put(12, 1005);
  put(12, s.id);
  put(6, s.itrf);
  put(1, s.gps);
  put(1, s.glo);
  put(1, s.gal);
  put(1, s.ref_station);
  puts(38, s.x);
  put(1, s.osc);
  put(1, 0);
  puts(38, s.y);
  put(2, s.quarter);
  puts(38, s.z);
  EXPECT_EQ(p, (3 + kPayload) * 8);
  // Must come after the fields are in place: the CRC covers header and payload, 22 bytes.
  b.SetBitU32(0, p, 24, CRC24QBuf(b.Buff(0, 3 + kPayload)));
  b.Delete2End(3 + kPayload + 3);
  return b.String();
}

// Sign-extends a w-bit field, w from 1 to 63: with w = 3, 0b111 has its top bit set and becomes
// -1.
int64_t Signed(uint64_t v, int w) { return (v >> (w - 1)) & 1 ? static_cast<int64_t>(v | (~0ull << w)) : static_cast<int64_t>(v); }

TEST(CRC24Q, HandBuilt1005Frame) {
  const Station s;
  const std::string f = Pack1005(s);
  ASSERT_EQ(f.size(), 25u);
  EXPECT_EQ(static_cast<uint8_t>(f[0]), 0xD3);
  EXPECT_EQ(GetBitU(f, 8, 6), 0u);  // reserved
  EXPECT_EQ(GetBitU(f, 14, 10), 19u);
  const uint32_t crc = GetBitU(f, 22 * 8, 24);
  EXPECT_EQ(crc, BitwiseCrc24q(f.substr(0, 22)));
  EXPECT_EQ(CRC24QBuf(f), 0u);  // a frame with its own check value leaves no remainder

  EXPECT_EQ(GetBitU(f, 24, 12), 1005u);
  EXPECT_EQ(GetBitU(f, 36, 12), s.id);
  EXPECT_EQ(GetBitU(f, 48, 6), s.itrf);
  EXPECT_EQ(GetBitU(f, 54, 4), 0b1100u);
  EXPECT_EQ(Signed(GetBitU64(f, 58, 38), 38), s.x);
  EXPECT_EQ(GetBitU(f, 96, 2), 0b10u);
  EXPECT_EQ(Signed(GetBitU64(f, 98, 38), 38), s.y);
  EXPECT_EQ(GetBitU(f, 136, 2), s.quarter);
  EXPECT_EQ(Signed(GetBitU64(f, 138, 38), 38), s.z);

  Station other = s;
  other.z += 1;
  EXPECT_NE(GetBitU(Pack1005(other), 22 * 8, 24), crc);
}

TEST(CRC24Q, EveryFrameOfARealCaptureChecks) {
  QUORIN_TEST_ENV_OR_SKIP(dir, "QUORIN_TESTDATA");
  std::ifstream in(dir + "/rtcm/station-a.rtcm3", std::ios::binary);
  ASSERT_TRUE(in) << "station-a.rtcm3 missing";
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string data = ss.str();
  ASSERT_EQ(data.size(), 48814u);

  int frames = 0, with1005 = 0;
  for (size_t i = 0; i < data.size();) {
    const std::string_view rest = std::string_view(data).substr(i);
    ASSERT_EQ(static_cast<uint8_t>(rest[0]), 0xD3) << "at " << i;
    const size_t body = 3 + GetBitU(rest, 14, 10);
    // Checked before the CRC is read, since the length comes from the stream.
    ASSERT_LE(body + 3, rest.size()) << "at " << i;
    const uint32_t want = GetBitU(rest, static_cast<int64_t>(body) * 8, 24);
    ASSERT_EQ(CRC24Q(rest, static_cast<int64_t>(body)), want) << "frame at " << i;
    ASSERT_EQ(BitwiseCrc24q(rest.substr(0, body)), want) << "frame at " << i;
    if (GetBitU(rest, 24, 12) == 1005) ++with1005;
    // Steps over exactly one frame, so the 0xD3 check above also proves that the frames lie back
    // to back.
    i += body + 3;
    ++frames;
  }
  EXPECT_EQ(frames, 251);
  EXPECT_EQ(with1005, 1);
}

}  // namespace
}  // namespace utils
