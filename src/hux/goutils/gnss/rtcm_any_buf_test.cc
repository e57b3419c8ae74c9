/*
 * Checks the encoder against frames built bit by bit with a separate writer, then feeds frames
 * back through the decoder. The cases cover the smallest and largest payload, one byte too many, a
 * truncated frame and text taken from a map.
 */
#include "hux/goutils/gnss/rtcm_any_buf.h"

#include <gtest/gtest.h>

#include <string>

#include "hux/goutils/gnss/frame_writer_testing.h"

namespace gnss {
namespace {

// Number, flag and three zero bits make up 16 bits, so the data starts on a byte boundary.
std::string HandBuilt(uint16_t msg, int flag, const std::string& data) {
  testing::BitWriter w;
  w.Put(msg, 12);
  w.Put(flag, 1);
  w.Put(0, 3);
  w.PutBytes(data);
  return testing::Frame(w.Bytes());
}

TEST(RtcmAnyBuf, EncodesTheGenericLayout) {
  GnssRtcmAnyBuf r;
  r.MsgID = 10;
  r.Flag = 1;  // never written
  r.DataBuf = "a=1";
  auto [frame, err] = EncodeGnssRtcmAnyBuf(r);
  ASSERT_FALSE(err);
  EXPECT_EQ(frame, HandBuilt(10, 0, "a=1"));
  utils::BytesBuilder b;
  b.AppendStr("junk that is cut");
  // 3 head bytes, 2 for number and flag, 3 of data and 3 of CRC.
  EXPECT_EQ(EncodeGnssRtcmAny(r, b, 0), 11);
  EXPECT_EQ(b.Bytes(), frame);

  GnssRtcmAnyBuf d;
  ASSERT_TRUE(DecodeGnssRtcmAny(d, frame));
  EXPECT_EQ(d.MsgID, 10);
  EXPECT_EQ(d.Flag, 0);
  EXPECT_EQ(d.DataBuf, "a=1");
  ASSERT_TRUE(DecodeGnssRtcmAny(d, HandBuilt(11, 1, "xyz")));
  EXPECT_EQ(d.Flag, 1);
  EXPECT_EQ(d.MsgID, 11);
}

TEST(RtcmAnyBuf, PayloadLimits) {
  GnssRtcmAnyBuf r;
  r.MsgID = 11;
  auto [empty, err0] = EncodeGnssRtcmAnyBuf(r);
  EXPECT_EQ(empty.size(), 8u);
  // An empty DataBuf still leaves the two bytes of number and flag in the length.
  EXPECT_EQ(static_cast<uint8_t>(empty[2]), 2);
  GnssRtcmAnyBuf d;
  d.DataBuf = "old";
  ASSERT_TRUE(DecodeGnssRtcmAny(d, empty));
  EXPECT_EQ(d.DataBuf, "");

  r.DataBuf.assign(1021, 'x');
  auto [full, err1] = EncodeGnssRtcmAnyBuf(r);
  ASSERT_FALSE(err1);
  EXPECT_EQ(full.size(), 1029u);
  // 1021 data bytes plus 2 give 1023, the largest value the 10-bit length can hold.
  EXPECT_EQ((static_cast<uint8_t>(full[1]) & 3) << 8 | static_cast<uint8_t>(full[2]), 1023);
  EXPECT_TRUE(testing::CrcOk(full));

  r.DataBuf.push_back('x');
  auto [none, err2] = EncodeGnssRtcmAnyBuf(r);
  EXPECT_EQ(none, "");
  EXPECT_EQ(err2.Error(), "数据超过RTCM运行的长度:1021");
  utils::BytesBuilder b;
  b.AppendStr("kept");
  EXPECT_EQ(EncodeGnssRtcmAny(r, b, 4), 0);
  EXPECT_EQ(b.Bytes(), "kept");

  d.MsgID = 5;
  EXPECT_FALSE(DecodeGnssRtcmAny(d, std::string_view(empty).substr(0, 7)));
  EXPECT_EQ(d.MsgID, 5);  // unchanged
}

TEST(RtcmAnyBuf, PayloadFromAStringMap) {
  GnssRtcmAnyBuf r;
  r.MsgID = 10;
  r.CopyFrom(corekit::StrMap{{"b", "2 3"}, {"a", "1"}});
  EXPECT_EQ(r.DataBuf, "a=1&b=2+3");
  EXPECT_EQ(r.MsgID, 10);
}

}  // namespace
}  // namespace gnss
