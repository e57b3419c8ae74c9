// Every message decoder against cut and corrupted frames: an error, never
// a read past the buffer (the sanitizer build checks the reads).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hux/goutils/gnss/frame_writer_testing.h"
#include "hux/goutils/gnss/log_capture_testing.h"
#include "hux/goutils/gnss/msm4.h"
#include "hux/goutils/gnss/msm5.h"
#include "hux/goutils/gnss/msm7.h"
#include "hux/goutils/gnss/rtcm_any_buf.h"
#include "hux/goutils/gnss/rtcm_bits.h"
#include "hux/goutils/gnss/station_1005.h"
#include "hux/goutils/gnss/station_1033.h"

namespace gnss {
namespace {

using testing::BitWriter;
using testing::Frame;

using Decoder = std::function<bool(std::string_view frame)>;

template <class M>
Decoder Msm() {
  return [](std::string_view f) { return !M().DecodeMsm(f); };
}

const Decoder k1005 = [](std::string_view f) {
  Gnss1005Rec r;
  return DecodeRtcm1005V1(r, f, 24) > 0;
};
const Decoder k1033 = [](std::string_view f) {
  Gnss1033Rec r;
  return DecodeRtcm1033(r, f, 24) > 0;
};
const Decoder kAny = [](std::string_view f) {
  GnssRtcmAnyBuf r;
  return DecodeGnssRtcmAny(r, f);
};

// An MSM payload with 3 satellites and 2 signals, all cells present.
std::string MsmPayload(int msg, int satBits, int cellBits, uint64_t satMask = 0b10110) {
  BitWriter w;
  w.Put(msg, 12);
  w.Put(1, 12);
  w.Put(1000, 30);
  w.Put(0, 19);
  w.Put(satMask, 64);
  w.Put(0b11, 32);
  w.Put(0b111111, 6);
  // Filler bits: the decoders only need their number to be right.
  for (int i = 0; i < 3 * satBits + 6 * cellBits; ++i) w.Put(i % 3 == 0, 1);
  return w.Bytes();
}

std::string Payload1005(int msg) {
  BitWriter w;
  w.Put(msg, 12);
  w.Put(7, 12);
  w.Put(0, 64);
  w.Put(0, 64);
  if (msg == 1006) w.Put(1234, 16);
  return w.Bytes();
}

std::string Payload1033(const std::vector<int>& counts, const std::vector<std::string>& texts) {
  BitWriter w;
  w.Put(1033, 12);
  w.Put(7, 12);
  for (int i = 0; i < 5; ++i) {
    w.Put(counts[i], 8);
    w.PutBytes(texts[i]);
    if (i == 0) w.Put(0, 8);
  }
  return w.Bytes();
}

std::string Generic() {
  BitWriter w;
  w.Put(10, 12);
  w.Put(0, 4);
  w.PutBytes("user=a&pwd=b");
  return Frame(w.Bytes());
}

struct Row {
  const char* name;
  std::string frame;
  Decoder decode;
  bool valid;
  // Trailing bytes a decoder can do without: decoders that read from a bit
  // position need no CRC (and 1005/1006 no antenna height); the generic
  // frame checks its length.
  size_t slack = 3;
};

std::vector<Row> Rows() {
  const std::vector<std::string> texts = {"ANT", "1", "RX", "2.0", "SN"};
  std::string badLength = Generic();
  badLength[2] = static_cast<char>(badLength[2] + 1);
  return {
      {"1005", Frame(Payload1005(1005)), k1005, true},
      {"1006", Frame(Payload1005(1006)), k1005, true, 5},
      {"1033", Frame(Payload1033({3, 1, 2, 3, 2}, texts)), k1033, true},
      {"1033 count past the end", Frame(Payload1033({3, 1, 2, 3, 40}, texts)), k1033, false},
      {"1033 count above 31", Frame(Payload1033({3, 1, 2, 3, 40}, {"ANT", "1", "RX", "2.0", std::string(40, 'x')})),
       k1033, false},
      {"generic 10", Generic(), kAny, true, 0},
      {"generic with a wrong length", badLength, kAny, false},
      {"MSM4", Frame(MsmPayload(1074, 18, 48)), Msm<RtcmRawMsm4>(), true},
      {"MSM5", Frame(MsmPayload(1085, 36, 63)), Msm<RtcmRawMsm5>(), true},
      {"MSM7", Frame(MsmPayload(1127, 36, 80)), Msm<RtcmRawMsm7>(), true},
      // Satellite masks that claim more than the payload carries, in frames
      // whose length and CRC are right.
      {"MSM4 extra satellite", Frame(MsmPayload(1074, 18, 48, 0b11110)), Msm<RtcmRawMsm4>(), false},
      {"MSM5 extra satellite", Frame(MsmPayload(1085, 36, 63, 0b10111)), Msm<RtcmRawMsm5>(), false},
      {"MSM7 extra satellite", Frame(MsmPayload(1127, 36, 80, 0b110110)), Msm<RtcmRawMsm7>(), false},
      {"MSM7 with 128 cells", Frame(MsmPayload(1077, 36, 80, ~uint64_t{0})), Msm<RtcmRawMsm7>(), false},
      {"MSM4 head only", Frame(std::string(2, '\0')), Msm<RtcmRawMsm4>(), false},
  };
}

TEST(DecodeErrors, WholeAndHostileFrames) {
  testing::LogCapture quiet;
  for (const Row& r : Rows()) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.decode(r.frame), r.valid);
  }
}

TEST(DecodeErrors, CutFramesFailAtEveryLength) {
  testing::LogCapture quiet;
  for (const Row& r : Rows()) {
    if (!r.valid) continue;
    SCOPED_TRACE(r.name);
    const size_t whole = r.frame.size() - r.slack;
    for (size_t n = 0; n < r.frame.size(); ++n) {
      // A copy of exactly n bytes, so that the sanitizer sees any read past it.
      const std::string cut = r.frame.substr(0, n);
      ASSERT_EQ(r.decode(cut), n >= whole) << n << " bytes";
    }
  }
}

TEST(DecodeErrors, EverySingleBitFlipIsSurvived) {
  testing::LogCapture quiet;
  for (const Row& r : Rows()) {
    SCOPED_TRACE(r.name);
    for (size_t bit = 0; bit < r.frame.size() * 8; ++bit) {
      std::string f = r.frame;
      f[bit / 8] = static_cast<char>(f[bit / 8] ^ (0x80 >> (bit % 8)));
      r.decode(f);  // any result; the sanitizers watch the reads
    }
  }
}

TEST(DecodeErrors, ErrorTexts) {
  RtcmRawMsm5 m5;
  const std::string f = Frame(MsmPayload(1085, 36, 63));
  EXPECT_EQ(m5.DecodeMsm(f.substr(0, 40)).Error(), "解码MSM5数据出现异常:bit field 175+486 past 37 bytes");
  RtcmRawMsm7 m7;
  EXPECT_EQ(m7.DecodeMsm(Frame(MsmPayload(1077, 36, 80, ~uint64_t{0}))).Error(),
            "[1077] number of GNSS Cell Mask(DF396) greater than 64, nsat=64, nsig=2");
  RtcmRawMsm4 m4;
  EXPECT_EQ(m4.DecodeMsm(std::string("\xD3\x00\x14", 3) + std::string(20, '\0')).Error(), "BUF小于169 bits");
  EXPECT_EQ(m4.DecodeHeader(std::string("\xD3\x00\x16", 3) + std::string(22, '\0')).Error(), "");
}

TEST(DecodeErrors, FrameReadersOnCutFrames) {
  const std::string f = Frame(MsmPayload(1077, 36, 80));
  for (size_t n = 0; n < 11; ++n) {
    const std::string cut = f.substr(0, n);
    EXPECT_EQ(ExtractInfoFromRtcmBuf(cut, 24).MsgId, n >= 10 ? 1077 : -1) << n;
    EXPECT_EQ(DecodeRtcmBufTime(cut, 24, 5, corekit::Time::FromUnix(1700000000)).IsZero(), n < 10) << n;
  }
}

}  // namespace
}  // namespace gnss
