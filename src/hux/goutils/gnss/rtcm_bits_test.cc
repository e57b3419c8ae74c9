/*
 * Checks the bit readers and writers against hand-computed words, and the sequential BitAppender
 * and BitReader against the field-by-field functions on random widths. The generators have fixed
 * seeds, so a failure repeats. The later tests build short MSM starts with MsmStart and read
 * number, epoch information and time from bit 24, just behind the frame head.
 */
#include "hux/goutils/gnss/rtcm_bits.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "hux/goutils/gnss/gnss_time.h"

namespace gnss {
namespace {

TEST(RtcmBits, SignedReaders) {
  const std::string b("\xF7\xFF\xFF\xFF\xF0\x00\x00\x00", 8);
  EXPECT_EQ(GetBitI32(b, 0, 4), -1);  // 1111
  EXPECT_EQ(GetBitI32(b, 4, 4), 7);   // 0111
  // Bits 8 to 39 are FF FF FF F0, which is -16 in two's complement.
  EXPECT_EQ(GetBitI32(b, 8, 32), -16);
  EXPECT_EQ(GetBitI32(b, 0, 0), 0);
  std::string c(5, '\0');
  c[0] = '\x80';  // 2^37 in a 38-bit field: only the top bit
  EXPECT_EQ(GetBitI64(c, 0, 38), -(int64_t{1} << 37));
  EXPECT_EQ(GetBitI64(std::string(8, '\xFF'), 0, 64), -1);
  EXPECT_EQ(GetBitI64(c, 0, 0), 0);
}

TEST(RtcmBits, WritersTouchOnlyTheirField) {
  std::string b(4, '\0');
  // Fourteen ones from bit 3 cover bits 3 to 16, hence 0x1FFF8000.
  SetBitI64(b, 3, 14, -1);
  EXPECT_EQ(GetBitU64(b, 0, 32), 0x1FFF8000u);
  SetBitI64(b, 3, 14, 8192);  // 2^13 does not fit: sign cleared, rest 0
  EXPECT_EQ(GetBitU64(b, 0, 32), 0u);
  // The value has 13 bits and the field 12, so the top one is dropped and bits 4 to 15 become
  // ones.
  SetBitU64(b, 4, 12, 0x1FFF);
  EXPECT_EQ(GetBitU64(b, 0, 32), 0x0FFF0000u);
  const std::string before = b;
  SetBitU64(b, 0, 0, 1);
  SetBitU64(b, 0, 65, 1);
  EXPECT_EQ(b, before);
}

TEST(RtcmBits, FieldsPastTheBufferThrowInsteadOfReading) {
  const std::string b(4, '\xFF');
  // 20 + 13 is 33, one bit more than the four bytes have.
  EXPECT_THROW(GetBitI32(b, 20, 13), std::out_of_range);
  EXPECT_THROW(GetBitI64(b, 0, 33), std::out_of_range);
  EXPECT_THROW(GetBitI32(b, -1, 4), std::out_of_range);
  std::string w(4, '\0');
  EXPECT_THROW(SetBitU64(w, 30, 3, 1), std::out_of_range);
  EXPECT_THROW(SetBitI64(w, 31, 2, -1), std::out_of_range);
  // The range check comes before the first store, so a throwing write leaves the buffer as it was.
  EXPECT_EQ(w, std::string(4, '\0'));
  EXPECT_TRUE(HasBits(b, 20, 12));
  EXPECT_FALSE(HasBits(b, 20, 13));
  EXPECT_FALSE(HasBits(b, -1, 1));
}

TEST(RtcmBits, AppenderWritesWhatFieldWritesWould) {
  std::mt19937 rng(3);
  // Starts 3 and 13 fall inside a byte, so the appender must carry over the 3 or 5 bits already
  // there.
  for (int start : {0, 3, 8, 13}) {
    SCOPED_TRACE(start);
    std::string a(64, '\x5A'), b = a;
    BitAppender w(a, start);
    int64_t p = start;
    while (true) {
      const int width = 1 + static_cast<int>(rng() % 32);
      // Stopping at bit 480 keeps at least the last 4 of the 64 bytes at 0x5A, so the comparison
      // also catches a store that reaches too far.
      if (p + width > 480) break;
      // Ranges from -2^30 to just under 3 * 2^30, so both signs occur and narrow fields have to
      // cut the value.
      const auto v = static_cast<int64_t>(rng()) - (1 << 30);
      if (width % 2) {
        w.Put(static_cast<uint64_t>(v), width);
        SetBitU64(b, p, width, static_cast<uint64_t>(v));
      } else {
        w.PutSigned(v, width);
        SetBitI64(b, p, width, v);
      }
      p += width;
    }
    w.Flush();
    SetBitU64(b, p, (8 - p % 8) % 8, 0);  // the padding of the last byte
    EXPECT_EQ(a, b);
  }
  // Bytes past the span are dropped.
  std::string small(3, '\0');
  // The span covers two of the three bytes; the third must keep its zero although 24 bits are put.
  BitAppender w(std::span<char>(small.data(), 2), 0);
  w.Put(0xFFFFFF, 24);
  w.Flush();
  EXPECT_EQ(small, std::string("\xFF\xFF\0", 3));
}

// A frame head and an MSM-like start: number, station, 30-bit time, bit 54.
std::string MsmStart(uint64_t msg, uint64_t sta, uint64_t t, uint64_t multi) {
  // Eight payload bytes leave room for the 55 bits an MSM start needs; the tests shorten the
  // result with substr.
  std::string f(3 + 8, '\0');
  f[0] = '\xD3';
  SetBitU64(f, 24, 12, msg);
  SetBitU64(f, 36, 12, sta);
  SetBitU64(f, 48, 30, t);
  SetBitU64(f, 78, 1, multi);
  return f;
}

TEST(RtcmBits, ReaderGivesWhatTheFieldReadersGiveUpToTheLastBit) {
  std::mt19937 rng(7);
  // The lengths lie on both sides of 8 bytes, where the reader changes from loading a whole word
  // to the padded copy of the tail.
  for (size_t len : {1, 3, 7, 8, 9, 15, 16, 40}) {
    std::string b(len, '\0');
    for (char& c : b) c = static_cast<char>(rng());
    for (int start = 0; start < 8; ++start) {
      SCOPED_TRACE(len * 100 + start);
      BitReader r(b, start);
      int64_t p = start;
      // Widths average about 16 bits, so 200 fields come to some 3300 bits against 320 in the
      // longest buffer, which drives the reader well past the end.
      for (int k = 0; k < 200; ++k) {
        const int w = 1 + static_cast<int>(rng() % 32);
        // The field readers throw past the end, so they serve as the reference only for fields
        // that lie wholly inside.
        const bool inside = HasBits(b, p, w);
        if (k % 2 == 0) {
          const uint64_t v = r.Get(w);
          if (inside) {
            ASSERT_EQ(v, GetBitU64(b, p, w)) << p << "+" << w;
          }
          if (p >= static_cast<int64_t>(len) * 8) {
            ASSERT_EQ(v, 0u);
          }
        } else {
          const int32_t v = r.GetSigned(w);
          if (inside) {
            ASSERT_EQ(v, GetBitI32(b, p, w)) << p << "+" << w;
          }
          if (p >= static_cast<int64_t>(len) * 8) {
            ASSERT_EQ(v, 0);
          }
        }
        p += w;
      }
    }
  }
}

TEST(RtcmBits, MessageNumber) {
  const std::string f = MsmStart(1077, 0, 0, 0);
  EXPECT_EQ(GetRtcmMsgId(f, 24), 1077);
  EXPECT_EQ(GetRtcmMsgId(f.substr(0, 4), 24), -1);
  // The field takes the four zero bits that end the head and the top eight bits of the number:
  // 1077 / 16 is 67.
  EXPECT_EQ(GetRtcmMsgId(f.substr(0, 4), 20), 1077 >> 4);  // bits 20 to 31
}

TEST(RtcmBits, ExtractInfo) {
  struct Row {
    const char* name;
    std::string frame;
    RtcmBufInfo want;
  };
  // The wanted values stand in member order: number, station, system, epoch, multiple-message bit.
  // Number 1005 is no MSM, so its station 7 is not read. In the short rows, 9 bytes leave 48 bits
  // after the head, below the 55 an MSM needs, while 5 bytes leave 16, enough for a plain number.
  const Row rows[] = {
      {"1005", MsmStart(1005, 7, 99, 1), {1005, 0, 0, 0, 0}},
      {"1074", MsmStart(1074, 7, 345678, 1), {1074, 7, 5, 345678, 1}},
      {"1124 at 0", MsmStart(1124, 4095, 0, 0), {1124, 4095, 1, 14000, 0}},
      {"1124 past a week", MsmStart(1124, 1, WeekMs - 1, 0), {1124, 1, 1, WeekMs - 1 + 14000, 0}},
      {"1084 at 0", MsmStart(1084, 3, 0, 0), {1084, 3, 2, -10782000, 0}},
      {"1084 day 2", MsmStart(1084, 3, (2u << 27) | 5000, 0), {1084, 3, 2, 2 * DayMs + 5000 - 10782000, 0}},
      {"1079", MsmStart(1079, 3, 777, 1), {1079, 3, 0, 777, 1}},
      {"short MSM", MsmStart(1077, 1, 1, 1).substr(0, 9), {-1, 0, 0, 0, 0}},
      {"short 1005", MsmStart(1005, 1, 1, 1).substr(0, 4), {-1, 0, 0, 0, 0}},
      {"1005 short of an MSM head", MsmStart(1005, 1, 1, 1).substr(0, 5), {1005, 0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const RtcmBufInfo got = ExtractInfoFromRtcmBuf(r.frame, 24);
    EXPECT_EQ(got.MsgId, r.want.MsgId);
    EXPECT_EQ(got.StaId, r.want.StaId);
    EXPECT_EQ(got.NaviSys, r.want.NaviSys);
    EXPECT_EQ(got.EpochMs, r.want.EpochMs);
    EXPECT_EQ(got.MultiMsg, r.want.MultiMsg);
  }
}

TEST(RtcmBits, DecodeEpochTime) {
  using corekit::Time;
  // The reference lies shortly before the GLONASS midnight, 21:00 UTC. A time of day of 60000 ms
  // is thus 21:01:00 UTC, or 21:01:18 with the 18 leap seconds of GPS time, and must land after
  // the reference on the same date.
  const Time ref = Time::Date(2024, 1, 10, 20, 59, 0, 0, corekit::Zone::UTC());
  const Time week = Time::Date(2024, 1, 7, 0, 0, 0, 0, corekit::Zone::UTC());
  // 86400000 ms is one day into the week that holds the reference.
  EXPECT_TRUE(DecodeRtcmBufTime(MsmStart(1077, 0, 86400000, 0), 24, 5, ref).Equal(week.Add(24 * corekit::Hour)));
  EXPECT_TRUE(DecodeRtcmBufTime(MsmStart(1127, 0, 86400000 - 14000, 0), 24, 1, ref)
                  .Equal(week.Add(24 * corekit::Hour)));
  // GLONASS reads the time of day only; the day bits are ignored.
  EXPECT_TRUE(DecodeRtcmBufTime(MsmStart(1087, 0, (6u << 27) | 60000, 0), 24, 2, ref)
                  .Equal(Time::Date(2024, 1, 10, 21, 1, 18, 0, corekit::Zone::UTC())));
  // Nine bytes leave 48 bits from bit 24, fewer than the 54 that reach the end of the time field.
  EXPECT_TRUE(DecodeRtcmBufTime(MsmStart(1077, 0, 1, 0).substr(0, 9), 24, 5, ref).IsZero());
}

}  // namespace
}  // namespace gnss
