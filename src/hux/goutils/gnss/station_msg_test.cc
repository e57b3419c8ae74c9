// 1005, 1006 and 1033 against frames built from their field layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hux/goutils/gnss/frame_writer_testing.h"
#include "hux/goutils/gnss/log_capture_testing.h"
#include "hux/goutils/gnss/station_1005.h"
#include "hux/goutils/gnss/station_1033.h"

namespace gnss {
namespace {

using testing::BitWriter;
using testing::Frame;

using testing::LogCapture;

// One 1005 or 1006 message in wire units. The coordinate defaults cover an ordinary negative value
// and both ends of the signed 38-bit range, 2^37 - 1 and -2^37.
struct Station {
  int msg = 1005, sta = 2047, itrf = 63, ind = 0b1011, osc = 1, res = 1, quarter = 2;
  int64_t x = -21957455420, y = 137438953471, z = -137438953472;  // 0.1 mm; y, z the 38-bit limits
  int antennaHeight = 0;  // 1006 only
};

// Writes the fields in wire order without the encoder under test, so an error shared by reader and
// writer still shows. A 1005 comes to 152 bits or 19 bytes, 25 with header and CRC; the height of
// a 1006 adds 2 bytes.
std::string StationFrame(const Station& s) {
  BitWriter w;
  w.Put(s.msg, 12);
  w.Put(s.sta, 12);
  w.Put(s.itrf, 6);
  w.Put(s.ind, 4);
  w.PutSigned(s.x, 38);
  w.Put(s.osc, 1);
  w.Put(s.res, 1);
  w.PutSigned(s.y, 38);
  w.Put(s.quarter, 2);
  w.PutSigned(s.z, 38);
  if (s.msg == 1006) w.Put(s.antennaHeight, 16);
  return Frame(w.Bytes());
}

TEST(Station1005, DecodesHandBuiltFramesAndWritesThemBack) {
  const Station s;
  const std::string f = StationFrame(s);
  ASSERT_EQ(f.size(), 25u);
  Gnss1005Rec r;
  EXPECT_EQ(DecodeRtcm1005V1(r, f, 24), 24 + 152);
  EXPECT_EQ(r.MsgId, 1005);
  EXPECT_EQ(r.StaId, 2047);
  EXPECT_EQ(r.ItrfYear, 63);
  EXPECT_EQ(r.SysIndicators, 0b1011);
  EXPECT_EQ(r.OscillatorInd, 1);
  EXPECT_EQ(r.ReservedBit, 1);
  EXPECT_EQ(r.QuarterCycleInd, 2);
  EXPECT_DOUBLE_EQ(r.EcefX, -2195745.5420);
  EXPECT_DOUBLE_EQ(r.EcefY, 13743895.3471);
  EXPECT_DOUBLE_EQ(r.EcefZ, -13743895.3472);

  utils::BytesBuilder b;
  // 40 old bytes in the builder: writing at 0 must cut the 15 beyond the new frame.
  b.AppendStr(std::string(40, '\x55'));
  EXPECT_EQ(EncodeRtcm1005_ALL(r, b, 0), 25);
  EXPECT_EQ(b.Len(), 25);
  EXPECT_EQ(b.Bytes(), f);
}

TEST(Station1005, A1006IsReadAsA1005AndWrittenAsOne) {
  Station s;
  s.msg = 1006;
  s.antennaHeight = 0xFFFF;
  Gnss1005Rec r;
  // 176 is 24 + 152: the position returned stops before the 16 bits of antenna height.
  EXPECT_EQ(DecodeRtcm1005V1(r, StationFrame(s), 24), 176);
  EXPECT_EQ(r.MsgId, 1006);
  utils::BytesBuilder b;
  // Offset 3 in an empty builder: the bytes before the frame are filled with zeros.
  EncodeRtcm1005_ALL(r, b, 3);
  s.msg = 1005;
  EXPECT_EQ(b.Bytes().substr(3), StationFrame(s));
  EXPECT_EQ(b.Bytes().substr(0, 3), std::string(3, '\0'));
}

TEST(Station1005, ShortBuffersFailWithoutReading) {
  const std::string f = StationFrame(Station());
  LogCapture log;
  Gnss1005Rec r;
  r.StaId = 9;
  // The message needs 176 bits, 22 bytes with the header; 21 is one too few. The 9 in StaId shows
  // that the record was not touched.
  EXPECT_EQ(DecodeRtcm1005V1(r, std::string_view(f).substr(0, 21), 24), -1);
  EXPECT_EQ(r.StaId, 9);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "6:解码rtcm,msm出现了异常:bit field 24+152 past 21 bytes");
  // A negative start is refused like a short buffer.
  EXPECT_EQ(DecodeRtcm1005V1(r, f, -1), -1);
}

// The five texts in wire order; the setup id goes between the first and the second.
struct Texts {
  std::vector<std::string> t = {"", "", "", "", ""};
  int setup = 0;
};

// counts may differ from the text lengths (a hostile frame).
std::string DescriptorFrame(const Texts& x, const std::vector<int>& counts = {}) {
  BitWriter w;
  w.Put(1033, 12);
  w.Put(4000, 12);
  for (int i = 0; i < 5; ++i) {
    // A given count replaces the real length while the text itself is written as it is, which
    // makes frames whose counts do not match their texts.
    w.Put(counts.empty() ? x.t[i].size() : static_cast<uint64_t>(counts[i]), 8);
    w.PutBytes(x.t[i]);
    if (i == 0) w.Put(x.setup, 8);
  }
  return Frame(w.Bytes());
}

TEST(Station1033, DecodesHandBuiltFramesAndWritesThemBack) {
  Texts x;
  x.t = {"TRM59800.00     SCIS", "12345", "TRIMBLE NETR9", "4.85", "5035K69749"};
  x.setup = 3;
  const std::string f = DescriptorFrame(x);
  Gnss1033Rec r;
  EXPECT_EQ(DecodeRtcm1033(r, f, 24), static_cast<int64_t>(f.size() - 3) * 8);
  EXPECT_EQ(r.MsgId, 1033);
  EXPECT_EQ(r.StaId, 4000);
  EXPECT_EQ(r.AntennaDescriptor, x.t[0]);
  EXPECT_EQ(r.SetupID, 3);
  EXPECT_EQ(r.ReceiverSerialNumber, x.t[4]);
  EXPECT_EQ(r.String(),
            "[1033],StationID:4000,AntennaDescriptor:TRM59800.00     SCIS, 3,AntennaSerialNumber:12345,"
            "Receiver(type/firmware/serial):TRIMBLE NETR9,4.85,5035K69749");
  EXPECT_EQ(r.String0().substr(0, 11), "StaId:4000,");
  utils::BytesBuilder b;
  b.AppendStr(std::string(300, 'z'));
  EXPECT_EQ(EncodeRtcm1033_ALL(r, b, 0), static_cast<int64_t>(f.size()));
  EXPECT_EQ(b.Bytes(), f);
}

TEST(Station1033, EmptyAndFullTexts) {
  Gnss1033Rec r;
  r.StaId = 4000;
  utils::BytesBuilder b;
  // The payload is 3 bytes of message number and station id, 5 zero counts and the setup id: 9
  // bytes, 15 with header and CRC.
  EXPECT_EQ(EncodeRtcm1033_ALL(r, b, 0), 15);
  EXPECT_EQ(b.Bytes(), DescriptorFrame(Texts()));
  Texts full;
  for (int i = 0; i < 5; ++i) full.t[i] = std::string(31, static_cast<char>('a' + i));
  r.AntennaDescriptor = full.t[0] + "cut off";  // 38 bytes: written as 31
  r.AntennaSerialNumber = full.t[1];
  r.ReceiverTypeDescriptor = full.t[2];
  r.ReceiverFirmwareVersion = full.t[3];
  r.ReceiverSerialNumber = full.t[4];
  // 3 + 5 + 1 + 5 x 31 = 164 payload bytes and 6 around them.
  EXPECT_EQ(EncodeRtcm1033_ALL(r, b, 0), 170);
  EXPECT_EQ(b.Bytes(), DescriptorFrame(full));
  // A count of 0 empties what a reused record held.
  EXPECT_GT(DecodeRtcm1033(r, DescriptorFrame(Texts()), 24), 0);
  EXPECT_EQ(r.AntennaDescriptor, "");
  EXPECT_EQ(r.ReceiverSerialNumber, "");
}

TEST(Station1033, OverlongCountsAndShortFrames) {
  Texts x;
  // 40 is over the limit of 31 but the bytes are really there, so only the count check fails.
  x.t = {std::string(40, 'A'), "s", "t", "f", "n"};
  const std::string f = DescriptorFrame(x);
  LogCapture log;
  Gnss1033Rec r;
  EXPECT_EQ(DecodeRtcm1033(r, f, 24), -1);
  EXPECT_EQ(r.AntennaDescriptor, x.t[0]);  // taken all the same
  EXPECT_EQ(r.ReceiverSerialNumber, "n");  // and the rest decoded
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_TRUE(log.lines[0].starts_with("6:[解码异常]字符超过31:D300")) << log.lines[0];
  // The log holds the whole frame in hex, two digits a byte.
  EXPECT_EQ(log.lines[0].size(), std::string("6:[解码异常]字符超过31:").size() + f.size() * 2);

  // A count of 255 reaching past the end fails after logging both.
  log.lines.clear();
  EXPECT_EQ(DecodeRtcm1033(r, DescriptorFrame(Texts(), {255, 0, 0, 0, 0}), 24), -1);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_TRUE(log.lines[1].starts_with("6:解码rtcm,msm出现了异常:")) << log.lines[1];

  // A frame that ends inside a text.
  log.lines.clear();
  Texts y;
  y.t = {"antenna", "", "", "", "serial"};
  const std::string g = DescriptorFrame(y);
  // Cuts the 3 CRC bytes and the last 3 of "serial", so its count of 6 reaches past the end.
  EXPECT_EQ(DecodeRtcm1033(r, std::string_view(g).substr(0, g.size() - 6), 24), -1);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("past"), std::string::npos);
}

TEST(Station1033, TextFieldsOfAnyCountWidth) {
  std::string buf(6, '\0');
  // Starting at bit 4, the 4-bit count fills the low half of byte 0 and gives 0x02; the text then
  // falls on whole bytes.
  int64_t p = 4;
  EncodeBufStr(buf, p, "ab", 31, 4);
  EXPECT_EQ(p, 4 + 4 + 16);
  EXPECT_EQ(buf.substr(0, 3), std::string("\x02\x61\x62", 3));
  // Bit 40 starts the last of 6 bytes: the count 3 takes it, no text byte fits, and p still moves
  // to 72.
  p = 40;
  EncodeBufStr(buf, p, "xyz", 31, 8);  // the count fits, the text is cut at the end
  EXPECT_EQ(p, 40 + 8 + 24);
  EXPECT_EQ(buf[5], '\x03');
  p = 0;
  EncodeBufStr(buf, p, "", 31, 8);
  EXPECT_EQ(p, 8);
}

}  // namespace
}  // namespace gnss
