// A real capture of one reference station: every frame decodes, the counts
// match the capture's description, and what is decoded and left unchanged
// encodes back to the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hux/goutils/gnss/frame_writer_testing.h"
#include "hux/goutils/gnss/msm5.h"
#include "hux/goutils/gnss/msm7.h"
#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/raw_msm_obs.h"
#include "hux/goutils/gnss/rtcm_bits.h"
#include "hux/goutils/gnss/station_1005.h"
#include "hux/goutils/gnss/station_1033.h"

namespace gnss {
namespace {

// Reads the capture anew for each test and splits it into frames, kept whole with header and CRC.
// The ASSERTs in SetUp keep the test body from running when the environment variable or the file
// is missing.
class StationData : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("QUORIN_TESTDATA");
    ASSERT_NE(dir, nullptr) << "QUORIN_TESTDATA is not set";
    std::ifstream in(std::string(dir) + "/rtcm/station-a.rtcm3", std::ios::binary);
    ASSERT_TRUE(in) << "station-a.rtcm3 missing";
    std::stringstream ss;
    ss << in.rdbuf();
    bytes = ss.str();
    frames = testing::SplitFrames(bytes);
  }

  // Copies of the frames with this message number, in capture order. The number starts at bit 24,
  // after the 3-byte frame header.
  std::vector<std::string> Of(int64_t msg) const {
    std::vector<std::string> out;
    for (const std::string& f : frames) {
      if (GetRtcmMsgId(f, 24) == msg) out.push_back(f);
    }
    return out;
  }

  std::string bytes;
  std::vector<std::string> frames;
};

TEST_F(StationData, FramesAndCounts) {
  size_t total = 0;
  std::map<int64_t, int> counts;
  for (const std::string& f : frames) {
    total += f.size();
    ++counts[GetRtcmMsgId(f, 24)];
  }
  EXPECT_EQ(bytes.size(), 48814u);
  EXPECT_EQ(total, bytes.size());  // the frames follow each other without a gap
  // The whole map is compared, so an unexpected message type fails as well. The counts add up to
  // 251 frames.
  const std::map<int64_t, int> want = {{1004, 20}, {1005, 1},  {1006, 1},  {1007, 1},  {1008, 1},
                                       {1012, 20}, {1033, 1},  {1042, 8},  {1046, 22}, {1075, 20},
                                       {1077, 20}, {1085, 20}, {1087, 20}, {1095, 19}, {1097, 19},
                                       {1107, 19}, {1125, 19}, {1127, 19}, {1230, 1}};
  EXPECT_EQ(counts, want);
}

TEST_F(StationData, StationMessagesRoundTrip) {
  for (const std::string& f : Of(1005)) {
    Gnss1005Rec r;
    ASSERT_EQ(DecodeRtcm1005V1(r, f, 24), 24 + 152);
    utils::BytesBuilder b;
    EncodeRtcm1005_ALL(r, b, 0);
    EXPECT_EQ(b.Bytes(), f);
  }
  for (const std::string& f : Of(1006)) {
    Gnss1005Rec r;
    ASSERT_EQ(DecodeRtcm1005V1(r, f, 24), 24 + 152);
    EXPECT_EQ(r.MsgId, 1006);
    utils::BytesBuilder b;
    EncodeRtcm1005_ALL(r, b, 0);
    ASSERT_EQ(b.Len(), 25);
    // The same 152 bits but for the message number.
    const std::string out = b.String();
    EXPECT_EQ(GetRtcmMsgId(out, 24), 1005);
    // A read yields at most 64 bits, so the 140 bits after the message number go in three pieces:
    // 36 to 99, 100 to 163 and 164 to 175.
    EXPECT_EQ(GetBitU64(out, 36, 64), GetBitU64(f, 36, 64));
    EXPECT_EQ(GetBitU64(out, 100, 64), GetBitU64(f, 100, 64));
    EXPECT_EQ(GetBitU64(out, 164, 12), GetBitU64(f, 164, 12));
  }
  for (const std::string& f : Of(1033)) {
    Gnss1033Rec r;
    // Decoding must end exactly where the 3 CRC bytes begin, which shows that no payload is left
    // over.
    ASSERT_EQ(DecodeRtcm1033(r, f, 24), static_cast<int64_t>(f.size() - 3) * 8);
    EXPECT_FALSE(r.AntennaDescriptor.empty());
    utils::BytesBuilder b;
    EncodeRtcm1033_ALL(r, b, 0);
    EXPECT_EQ(b.Bytes(), f);
  }
}

// Decodes each frame as M, compares the header with what the functions that read the raw bytes
// report, and encodes it back. An ASSERT leaves only this function, so the caller's loop goes on
// to the next message number.
template <class M>
void RawRoundTrip(const std::vector<std::string>& frames) {
  // Without this an empty selection would pass with nothing checked.
  ASSERT_FALSE(frames.empty());
  for (const std::string& f : frames) {
    M m;
    const corekit::Error err = m.DecodeMsm(f);
    ASSERT_FALSE(err) << err.Error();
    int cells = 0;
    m.RangeObs([&](const RtcmRawSatSigObs& r) {
      ++cells;
      EXPECT_EQ(r.NaviSys, m.Header.NaviSys);
    });
    EXPECT_EQ(cells, m.Header.CellN);
    const RtcmBufInfo info = ExtractInfoFromRtcmBuf(f, 24);
    EXPECT_EQ(info.StaId, m.Header.StaID);
    EXPECT_EQ(info.MultiMsg, m.Header.EpochEndFlag ? 0 : 1);
    // A reference a minute off the epoch: GLONASS times of day then land
    // on the same day.
    const corekit::Time epoch = m.Header.GetGPSTime(corekit::Time::FromUnix(1704844800));
    const corekit::Time ref = epoch.Add(corekit::Minute);
    // The epoch is worked out twice, from the decoded header and straight from the frame, each
    // with its own reference, and both must agree.
    EXPECT_TRUE(DecodeRtcmBufTime(f, 24, m.Header.NaviSys, ref).Equal(epoch)) << m.Header.MsgID;
    utils::BytesBuilder b;
    m.EncodeMsm(b, 0);
    EXPECT_EQ(b.Bytes(), f);
  }
}

TEST_F(StationData, Msm5AndMsm7EncodeBackToTheirBytes) {
  for (int64_t msg : {1075, 1085, 1095, 1125}) RawRoundTrip<RtcmRawMsm5>(Of(msg));
  // 1107 has no partner in the list above because the capture holds no 1105.
  for (int64_t msg : {1077, 1087, 1097, 1107, 1127}) RawRoundTrip<RtcmRawMsm7>(Of(msg));
}

// Through the observation model and back: only the extended satellite
// information of systems other than GLONASS, which the model does not
// hold, is lost.
TEST_F(StationData, Msm7ThroughTheObservationModel) {
  int messages = 0;
  for (int64_t msg : {1077, 1087, 1097, 1107, 1127}) {
    for (const std::string& f : Of(msg)) {
      RtcmRawMsm7 in;
      ASSERT_FALSE(in.DecodeMsm(f));
      RtcmRawMsmObs set;
      set.CopyFromMsm(in);
      RtcmRawMsm7 out;
      out.Header = in.Header;
      EXPECT_TRUE(out.CopyFromObs(set)) << msg;
      // Cleared after set was filled, so this changes only the expected bytes. GLONASS keeps its
      // values, so their way through the model is tested.
      if (in.Header.NaviSys != NaviSysGLO) std::fill(std::begin(in.ExInfo), std::end(in.ExInfo), 0);
      utils::BytesBuilder want, got;
      in.EncodeMsm(want, 0);
      out.EncodeMsm(got, 0);
      EXPECT_EQ(got.Bytes(), want.Bytes()) << msg;
      ++messages;
    }
  }
  // 20 + 20 + 19 + 19 + 19 frames, so a selection that came back empty would show here.
  EXPECT_EQ(messages, 97);
}

}  // namespace
}  // namespace gnss
