/*
 * Runs a recorded station stream, a sample epoch and hand-built frames through the converter, then
 * splits and decodes the output to compare it with the input. The helpers reduce both sides to
 * comparable forms: plain frames with their place among the epochs, or a map of observations per
 * satellite signal. Most tests configure Rtcm3xConverter directly; the last one goes through the
 * factory and ConverterWrapper.
 */
#include "vek-plugs/converter/rtcm3x_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "hux/goutils/gnss/frame_writer_testing.h"
#include "hux/goutils/gnss/msm4.h"
#include "hux/goutils/gnss/msm7.h"
#include "hux/goutils/gnss/msm_frame_testing.h"
#include "hux/goutils/gnss/msm_values.h"
#include "hux/goutils/gnss/rtcm_bits.h"
#include "hux/goutils/gnss/station_capture_testing.h"
#include "pkg/vektest/sample_epoch.h"
#include "vek-plugs/converter/converter_wrapper.h"
#include "vek-plugs/converter/register.h"

namespace converter {
namespace {

bool isMsm(int id) { return id >= 1070 && id < 1230; }

struct Frame {
  int id;
  std::string bytes;
  gnss::RtcmRawMsmHeader h;  // MSM frames only
};

// Splits a stream into frames and decodes the header of the MSM ones. The message number starts at
// bit 24, after the 3-byte RTCM frame header, which is also why Decode gets the text from byte 3
// on.
std::vector<Frame> frames(std::string_view stream) {
  std::vector<Frame> out;
  for (auto& f : gnss::testing::SplitFrames(stream)) {
    Frame fr{static_cast<int>(gnss::GetRtcmMsgId(f, 24)), f, {}};
    if (isMsm(fr.id)) {
      EXPECT_FALSE(fr.h.Decode(std::string_view(f).substr(3)).second);
    }
    out.push_back(std::move(fr));
  }
  return out;
}

// For each non-MSM frame: its bytes and the number of closed epochs before it.
std::vector<std::pair<std::string, int>> plainFramesInPlace(const std::vector<Frame>& fs) {
  // Counting epochs rather than MSM frames makes input and output comparable, since re-encoding
  // may change the number and size of the MSM frames in an epoch.
  std::vector<std::pair<std::string, int>> out;
  int epochs = 0;
  for (const auto& f : fs) {
    if (!isMsm(f.id)) {
      out.emplace_back(f.bytes, epochs);
    } else if (f.h.EpochEndFlag) {
      epochs++;
    }
  }
  return out;
}

std::string sampleEpoch() {
  std::string s;
  for (const auto& f : vektest::SampleEpochFrames()) s += f;
  return s;
}

// The converter's output for a stream fed in chunks of the given size.
std::string convert(Rtcm3xConverter& c, std::string_view in, size_t chunk) {
  std::string out;
  // substr shortens the last piece: 1000 bytes in chunks of 512 are fed as 512 and 488. The chunk
  // size must not be 0, or the loop would not advance.
  for (size_t i = 0; i < in.size(); i += chunk) {
    auto [res, err] = c.InputBuf(in.substr(i, chunk));
    EXPECT_FALSE(err);
    out += res;
  }
  return out;
}

// Parses the text the way ConverterWrapper does but applies it without the factory, so "type" may
// be left out.
std::unique_ptr<Rtcm3xConverter> configured(const std::string& text) {
  auto c = std::make_unique<Rtcm3xConverter>();
  corekit::StrMap m;
  m.URLFormDecode(text);
  c->UpdateConf(m);
  return c;
}

// (system, PRN, signal) -> (pseudorange, phase range, CNR) of every cell.
using CellKey = std::tuple<int, int, int>;
using Cells = std::map<CellKey, std::tuple<double, double, double>>;

// Adds the frame's cells to those already collected, so calling it for each frame of an epoch
// gathers all systems. Rough and fine parts are summed because only the full ranges can be
// compared between MSM4 and MSM7.
template <class Msm>
void addCells(const std::string& frame, Cells& cells) {
  Msm m;
  ASSERT_FALSE(m.DecodeMsm(frame));
  m.RangeObs([&](const gnss::RtcmRawSatSigObs& o) {
    cells[{o.NaviSys, o.SatId, o.SigId}] = {o.RoughRR + o.PsRng0, o.RoughRR + o.PhRng0, o.Cnr};
  });
}

class Rtcm3xConverterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    capture = gnss::testing::ReadStationCapture();
    // A fatal failure in SetUp keeps the test body from running on an empty capture.
    ASSERT_FALSE(capture.empty()) << "station capture missing";
    in = frames(capture);
  }
  std::string capture;
  std::vector<Frame> in;
};

TEST_F(Rtcm3xConverterTest, NonMsmFramesPassUnchangedAndInPlace) {
  // Size 1 cuts the stream at every byte, and the capture's full size feeds it in one call; the
  // result must not depend on the cuts.
  for (size_t chunk : {size_t{1}, size_t{100}, size_t{4096}, capture.size()}) {
    SCOPED_TRACE(chunk);
    auto c = configured("type=rtcm3x");
    auto out = frames(convert(*c, capture, chunk));
    EXPECT_EQ(plainFramesInPlace(out), plainFramesInPlace(in));
  }
}

TEST_F(Rtcm3xConverterTest, MsmTypeAndBeiDouByConfiguration) {
  struct Case {
    const char* conf;
    std::set<int> ids;  // MSM numbers of the output
    int maxBdsPrn;      // 0: no BeiDou
  };
  // In maxBdsPrn, 16 asks for BeiDou satellites up to 16 only, and 64 for at least one above 16.
  // Type 5 shows that a value other than 7 falls back to MSM4.
  const Case cases[] = {
      {"type=rtcm3x", {1074, 1084, 1094}, 0},
      {"type=rtcm3x&msmtype=7", {1077, 1087, 1097, 1127}, 16},
      {"type=rtcm3x&msmtype=263", {1077, 1087, 1097, 1127}, 16},  // the low 8 bits count
      {"type=rtcm3x&msmtype=5", {1074, 1084, 1094}, 0},
      {"type=rtcm3x&SYS=GC&BD2=1&BD3=1", {1074, 1124}, 64},
  };
  // Without a fixinterval no epoch may be lost, so the closed epochs of the input are the expected
  // count for each row.
  int inEpochs = 0;
  for (const auto& f : in) inEpochs += isMsm(f.id) && f.h.EpochEndFlag;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.conf);
    auto out = frames(convert(*configured(row.conf), capture, 512));
    std::set<int> ids;
    int epochs = 0, maxBds = 0;
    for (const auto& f : out) {
      if (!isMsm(f.id)) continue;
      ids.insert(f.id);
      epochs += f.h.EpochEndFlag;
      if (f.h.NaviSys == 1) {
        // Scans down and stops at the highest PRN known so far: with maxBds at 10, a mask whose
        // top satellite is 14 raises it to 14, and one that ends at 8 changes nothing.
        for (int prn = 64; prn > maxBds; prn--) {
          if (f.h.SatMask & gnss::SatBit(prn)) maxBds = prn;
        }
      }
    }
    EXPECT_EQ(ids, row.ids);
    EXPECT_EQ(epochs, inEpochs);
    if (row.maxBdsPrn == 16) {
      EXPECT_GT(maxBds, 0);
      EXPECT_LE(maxBds, 16);
    } else if (row.maxBdsPrn == 0) {
      EXPECT_EQ(maxBds, 0);
    } else {
      EXPECT_GT(maxBds, 16);
    }
  }
}

TEST_F(Rtcm3xConverterTest, SampleEpochReencodedKeepsItsObservations) {
  Cells want;
  for (const auto& f : vektest::SampleEpochFrames()) addCells<gnss::RtcmRawMsm4>(f, want);
  // BeiDou B2a and B1C come out under the ids of their pilot signals.
  Cells mapped;
  for (const auto& [k, v] : want) {
    auto [sys, prn, sig] = k;
    // Signal 22 becomes 23 and 30 becomes 31; the other keys stay as they are.
    if (sys == 1 && (sig == 22 || sig == 30)) sig++;
    mapped[{sys, prn, sig}] = v;
  }
  for (int msm : {4, 7}) {
    SCOPED_TRACE(msm);
    auto c = configured("type=rtcm3x&SYS=GRECJ&BD2=1&BD3=1&msmtype=" + std::to_string(msm));
    Cells got;
    int last = 0;
    for (const auto& f : frames(convert(*c, sampleEpoch(), 512))) {
      if (msm == 4) addCells<gnss::RtcmRawMsm4>(f.bytes, got);
      if (msm == 7) addCells<gnss::RtcmRawMsm7>(f.bytes, got);
      // Each output message must carry the epoch's own time, 98269 s into the week in
      // milliseconds.
      EXPECT_EQ(f.h.GetTOW(), 98269000u);
      last += f.h.EpochEndFlag;
    }
    // Exactly one message may carry the end mark, or a receiver would see no complete epoch or
    // several.
    EXPECT_EQ(last, 1);
    // Equal sizes, together with the lookup of each expected key below, rule out extra cells as
    // well as missing ones.
    ASSERT_EQ(got.size(), mapped.size());
    for (const auto& [k, v] : mapped) {
      auto it = got.find(k);
      ASSERT_NE(it, got.end());
      // The pseudorange tolerance is just above one MSM4 step, 2^-24 ms or about 0.018 m. The
      // phase step is finer, 2^-29 ms or about 0.0006 m, hence the tighter limit on the next line.
      EXPECT_NEAR(std::get<0>(it->second), std::get<0>(v), 0.02);
      EXPECT_NEAR(std::get<1>(it->second), std::get<1>(v), 0.002);
      EXPECT_EQ(std::get<2>(it->second), std::get<2>(v));
    }
  }
}

TEST_F(Rtcm3xConverterTest, FixIntervalKeepsEpochsOnTheGrid) {
  // The sample epoch lies at second 49 of its minute.
  EXPECT_EQ(configured("fixinterval=5")->InputBuf(sampleEpoch()).first, "");
  // 49 is a multiple of 7, so this grid keeps the epoch, while 49 % 5 = 4 dropped it above.
  EXPECT_EQ(frames(configured("fixinterval=7")->InputBuf(sampleEpoch()).first).size(), 4u);

  auto c = configured("type=rtcm3x&fixinterval=5");
  auto out = frames(convert(*c, capture, 700));
  // Only the counts are compared: plain frames pass whatever the grid, but the dropped epochs
  // change the epoch number stored beside each one.
  EXPECT_EQ(plainFramesInPlace(out).size(), plainFramesInPlace(in).size());
  std::set<uint32_t> seconds;
  for (const auto& f : out) {
    // From milliseconds of the week to the second of the minute: 98269000 gives 98269, then 49.
    if (isMsm(f.id)) seconds.insert(f.h.GetTOW() / 1000 % 60);
  }
  // Seconds of the epochs the capture closes (its last one stays open).
  std::set<uint32_t> want;
  for (const auto& f : in) {
    // Taking % 5 of the week's seconds matches the converter's test on the second of the minute
    // because 5 divides 60. It would not for 7: 98269 % 7 is 3, but 49 % 7 is 0.
    if (isMsm(f.id) && f.h.EpochEndFlag && f.h.GetTOW() / 1000 % 5 == 0) want.insert(f.h.GetTOW() / 1000 % 60);
  }
  // Keeps the comparison below from passing on two empty sets.
  EXPECT_FALSE(want.empty());
  EXPECT_EQ(seconds, want);
}

TEST_F(Rtcm3xConverterTest, PartialFramesAndOpenEpochsWaitForTheirEnd) {
  // A plain frame cut in two comes out with its second half.
  const auto plain = std::find_if(in.begin(), in.end(), [](const Frame& f) { return !isMsm(f.id); });
  ASSERT_NE(plain, in.end());
  // An empty text leaves the defaults: MSM4 and every epoch.
  auto c = configured("");
  const std::string& p = plain->bytes;
  EXPECT_EQ(c->InputBuf(std::string_view(p).substr(0, 10)).first, "");
  EXPECT_EQ(c->InputBuf(std::string_view(p).substr(10)).first, p);

  // Five messages without the end mark wait for the next epoch's first one.
  const auto& sample = vektest::SampleEpochFrames();
  for (int i = 0; i < 5; i++) EXPECT_EQ(c->InputBuf(sample[i]).first, "") << i;
  gnss::RtcmRawMsm4 next;
  ASSERT_FALSE(next.DecodeMsm(sample[0]));
  // One second after the sample, so this message belongs to a new epoch and its arrival closes the
  // open one.
  next.Header.SetTOW(98270000);
  utils::BytesBuilder b;
  next.EncodeMsm(b, 0);
  auto out = frames(c->InputBuf(b.Bytes()).first);
  std::vector<int> ids;
  for (const auto& f : out) ids.push_back(f.id);
  // The output holds the five-message epoch only; the message just fed has opened an epoch that is
  // still waiting. GPS comes last and carries the end mark.
  EXPECT_EQ(ids, (std::vector<int>{1084, 1094, 1074}));
  EXPECT_TRUE(out.back().h.EpochEndFlag);

  // Close forgets the open epoch: the last frame alone makes an epoch.
  c->Close();
  // Opens a new partial epoch for the second Close to discard.
  for (int i = 0; i < 5; i++) c->InputBuf(sample[i]);
  c->Close();
  out = frames(c->InputBuf(sample[5]).first);
  // Had any of the five messages survived Close, their systems would come out here too.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].id, 1114);
}

TEST_F(Rtcm3xConverterTest, StatusText) {
  // 300 does not fit in 8 bits and is kept as 300 - 256 = 44, which the status text shows. Before
  // the first epoch the time is the zero time.
  auto c = configured("msmtype=7&fixinterval=300");
  EXPECT_EQ(c->GetStatus({}),
            "msmtype=7&fixinterval=44&rtcmt=010101000000&rtcmdelay=9999.00s&lastmsmN=0&rtcminfo=");
  // Second 49 is off the 44-second grid (49 % 44 = 5), so this epoch is not encoded, yet the
  // status must describe it.
  c->InputBuf(sampleEpoch());
  std::string st = c->GetStatus({});
  // All six sample messages came in one chunk, and lastmsmN counts the MSM frames of the latest
  // chunk.
  EXPECT_NE(st.find("&lastmsmN=6&rtcminfo=C2:5 C3:16 C:21 R:7 E:8 J:4 G:10 "), std::string::npos) << st;
  EXPECT_EQ(st.find("rtcmt=0101"), std::string::npos) << st;
}

TEST(Rtcm3xConverter, GlonassChannelAndShortLocksSurviveReencoding) {
  // GPS PRN 5 and GLONASS slot 26, which is not in the fixed channel table
  // (channel 3 in its message), both locked for 15 ms, at GPS time 345600000.
  gnss::testing::MsmFrameFields gps;
  gps.msgId = 1077;
  // Exactly four days of 86400000 ms, so the GPS time of day is zero.
  gps.epochT = 345600000;
  gps.last = false;
  gps.sats = {{5, 70, 0, 0, 300}};
  gps.cell = {1000, 2000, 15, 0, 640, 1234};
  gnss::testing::MsmFrameFields glo = gps;
  glo.msgId = 1087;
  // The same instant in GLONASS terms: day 4, and 3 hours ahead of UTC less 18 leap seconds,
  // 10800000 - 18000 = 10782000 ms. With another time the two messages would not form one epoch.
  glo.epochT = gnss::testing::GloEpochT(4, 10782000);
  // The end mark lets a single InputBuf call return the finished epoch.
  glo.last = true;
  // The 10 is the channel as MSM transmits it, offset by 7: 3 + 7.
  glo.sats = {{26, 70, 10, 0, 300}};
  const std::string in = gnss::testing::MsmFrame(gps) + gnss::testing::MsmFrame(glo);
  // The expected phase range: 70 ms of light travel plus the cell's 2000 fine phase steps.
  const double phaseM = 70 * gnss::LightMs + 2000 * gnss::Df406Unit;
  for (int msm : {4, 7}) {
    SCOPED_TRACE(msm);
    auto c = configured("msmtype=" + std::to_string(msm));
    int seen = 0;
    for (const auto& f : frames(c->InputBuf(in).first)) {
      if (f.h.NaviSys != 2) continue;
      std::unique_ptr<gnss::RtcmRawMsm> m;
      if (msm == 4) {
        m = std::make_unique<gnss::RtcmRawMsm4>();
      } else {
        m = std::make_unique<gnss::RtcmRawMsm7>();
      }
      ASSERT_FALSE(m->DecodeMsm(f.bytes));
      m->RangeObs([&](const gnss::RtcmRawSatSigObs& o) {
        ++seen;
        EXPECT_EQ(o.SatId, 26);
        // In metres: MSM4 has no room for the channel.
        EXPECT_NE(o.PhRng0, gnss::NoPhRng);
        EXPECT_NEAR(o.RoughRR + o.PhRng0, phaseM, 0.002);
        // 15 ms: the shortest DF402 band, the very value in DF407.
        EXPECT_EQ(o.GetLockTime(), msm == 4 ? 0 : 15);
        if (msm == 7) {
          // The rough rate of 300 m/s plus 1234 fine steps of 0.0001 m/s.
          EXPECT_NEAR(o.GetPhRR(), 300.1234, 1e-3);
        }
      });
      if (msm == 7) {
        EXPECT_EQ(static_cast<gnss::RtcmRawMsm7&>(*m).ExInfo[0], 10);  // the channel goes on
      }
    }
    // Without this count the checks in the callback would pass unnoticed if the GLONASS message
    // were missing.
    EXPECT_EQ(seen, 1);
  }
}

// The same object must serve both configurations, so the second text changes only the encoding:
// the closing GPS message turns from 1074 into 1077.
TEST(Rtcm3xConverterWrapper, ReconfiguredInPlaceFromMsm4ToMsm7) {
  Register();
  ConverterWrapper w;
  ASSERT_FALSE(w.UpdateConf("type=rtcm3x"));
  auto held = w.Converter();
  ASSERT_NE(std::dynamic_pointer_cast<Rtcm3xConverter>(held), nullptr);
  EXPECT_EQ(frames(w.InputBuf(sampleEpoch()).first).back().id, 1074);
  ASSERT_FALSE(w.UpdateConf("type=rtcm3x&msmtype=7"));
  EXPECT_EQ(w.Converter(), held);
  EXPECT_EQ(frames(w.InputBuf(sampleEpoch()).first).back().id, 1077);
}

}  // namespace
}  // namespace converter
