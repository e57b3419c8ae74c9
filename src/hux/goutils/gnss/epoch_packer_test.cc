/*
 * Packs hand-made epochs and a station capture, decodes the frames and compares what they carry
 * with what went in. Pack drives both epoch packers and turns each frame into a Got, which a table
 * of cases checks for splitting, order, filters, signal lists and BeiDou limits. Further tests
 * look at the changes left in the caller's epoch, at header fields and at the message counts of
 * the single-system functions. The capture test goes full circle from decoded MSM7 through new
 * MSM7 and MSM4 frames.
 */
#include "hux/goutils/gnss/epoch_packer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "hux/goutils/gnss/frame_writer_testing.h"
#include "hux/goutils/gnss/msm_values.h"
#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/rtcm_bits.h"
#include "hux/goutils/gnss/station_capture_testing.h"

namespace gnss {
namespace {

using Prns = std::vector<uint8_t>;
using Sigs = std::vector<uint8_t>;

// A decoded MSM4 or MSM7 frame.
std::unique_ptr<RtcmRawMsm> DecodeFrame(const std::string& frame) {
  std::unique_ptr<RtcmRawMsm> m;
  // The last digit of the number tells the MSM kind, as in 1074 and 1077; whatever does not end in
  // 4 is decoded as MSM7.
  if (GetRtcmMsgId(frame, 24) % 10 == 4) {
    m = std::make_unique<RtcmRawMsm4>();
  } else {
    m = std::make_unique<RtcmRawMsm7>();
  }
  EXPECT_TRUE(testing::CrcOk(frame));
  // DecodeMsm yields a true value on failure. A failure is reported, but the test goes on with the
  // record as it is.
  EXPECT_FALSE(m->DecodeMsm(frame));
  return m;
}

// What a packed frame carries, as the tests compare it.
struct Got {
  uint16_t id;
  Prns sats;
  Sigs sigs;
  bool end;  // multiple-message bit 0
  int cells;
  bool operator==(const Got&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Got& g) {
  os << "{" << g.id << " sats";
  // Copied to int because a stream would print a uint8_t as a character.
  for (int p : g.sats) os << " " << p;
  os << " sigs";
  for (int s : g.sigs) os << " " << s;
  return os << (g.end ? " end" : " more") << " cells " << g.cells << "}";
}

struct Packed {
  std::vector<std::string> frames;
  std::vector<Got> got;
};

// endMark reaches only the MSM4 packer, since the MSM7 one takes none. Packing changes e, so a
// second call with the same epoch starts from what the first one left.
Packed Pack(RtcmRawObsEpoch& e, const EncodeVars* opts, int msm, int64_t endMark = 1,
            const MsmMessageHook& hook = nullptr) {
  Packed p;
  auto onFrame = [&](uint16_t id, std::string frame) {
    // The number handed to the callback must be the one written in the frame.
    EXPECT_EQ(GetRtcmMsgId(frame, 24), id);
    const std::unique_ptr<RtcmRawMsm> m = DecodeFrame(frame);
    const RtcmRawMsmHeader& h = m->GetHeader();
    p.got.push_back({id, h.ExtractSats(), h.ExtractSigs(), h.EpochEndFlag, h.CellN});
    // Moved last, because the decoding above still reads the frame.
    p.frames.push_back(std::move(frame));
  };
  if (msm == 4) {
    RtcmRawEpochEncodRtcmMsm4_0(e, opts, endMark, hook, onFrame);
  } else {
    // The MSM7 packer takes its options by reference, so a null opts is replaced by default ones.
    const EncodeVars none;
    RtcmRawEpochEncodRtcmMsm7(e, opts != nullptr ? *opts : none, hook, onFrame);
  }
  return p;
}

// Satellites of one system with values on the given signals (none: the
// satellite is in the set but has no value).
void AddSats(RtcmRawObsEpoch& e, uint8_t sys, const Prns& prns, const Sigs& sigs) {
  // A valid set is kept, so several calls can give satellites of one system different signals.
  RtcmRawMsmObs* set = e.GetObs(sys);
  if (set == nullptr || !set->IsValid()) {
    set = e.CheckGetObs(sys);
    // The packer takes the filter letter and the message number from this field.
    set->Header.NaviSys = sys;
    set->Header.StaID = 1;
  }
  for (uint8_t prn : prns) {
    RtcmRawObsSat* r = set->CheckGetSatObs(prn);
    r->Satid = prn;
    // Varies the range by PRN, so mixed-up satellites would differ: PRN 8 gets 70 + 3 = 73 ms plus
    // 8 rough range units.
    r->RoughRR = (70 + prn % 5) * LightMs + prn * RoughRangeUnit;
    for (uint8_t s : sigs) {
      // Signal numbers start at 1 and the arrays at 0. Signal 2 gets a pseudorange value of 2.0, a
      // phase value of -1 and a CNR of 42.
      r->PsRngV[s - 1] = 1.5 + 0.25 * s;
      r->PhRngV[s - 1] = -2 + 0.5 * s;
      r->Cnr[s - 1] = static_cast<float>(40 + s % 10);
      r->LkTV[s - 1] = 7;
    }
  }
}

// Both ends are included: Range(1, 3) gives 1, 2, 3.
Prns Range(int from, int to) {
  Prns out;
  for (int p = from; p <= to; ++p) out.push_back(static_cast<uint8_t>(p));
  return out;
}

// EncodeType has to come through the hook, as the packer reads it from each new message header and
// not from the options.
const MsmMessageHook kEncodeType2 = [](RtcmRawMsm& m) { m.GetHeader().EncodeType = 2; };

TEST(EpochPacker, MessagesOfAnEpoch) {
  // With eight signals, eight satellites fill a message (8 x 8 = 64 cells), so ten satellites need
  // a second one with 2 x 8 = 16 cells.
  const Sigs eight = {2, 3, 8, 9, 15, 16, 22, 23};
  const Sigs two = {2, 15};
  EncodeVars gr;
  gr.NaviSysFilter = "GR";
  EncodeVars onlyE;
  onlyE.NaviSysFilter = "E";
  EncodeVars noBd2;
  noBd2.BD2_enable = false;
  EncodeVars noBd3;
  noBd3.BD3_enable = false;
  EncodeVars delPrns;
  // PRN 70 is above the 64 satellites a message can name and must have no effect; PRN 3 is the one
  // removed.
  delPrns.BDS_DelPrns = {3, 70};
  EncodeVars gpsWl;
  gpsWl.GPS_SigWl = {2};
  EncodeVars gloFixed;
  // No satellite in the case has signal 8, so it shows up in the signal mask without adding a
  // cell.
  gloFixed.GLO_SigFixed = {8};

  // want lists the frames in the order they are handed over, and an empty list means no frame at
  // all. hook and endMark have defaults, so that a row names them only where they matter.
  struct Case {
    const char* name;
    std::function<void(RtcmRawObsEpoch&)> build;
    const EncodeVars* opts;
    int msm;
    std::vector<Got> want;
    MsmMessageHook hook = nullptr;
    int64_t endMark = 1;
  };
  const Case cases[] = {
      {"sets without values",
       [](RtcmRawObsEpoch& e) { AddSats(e, NaviSysGPS, {3, 4}, {}); },
       nullptr, 4, {}},
      {"all systems filtered out",
       [&](RtcmRawObsEpoch& e) {
         // Neither G nor R is in the filter "E", so both sets are reset and no frame is left to
         // mark as the end.
         AddSats(e, NaviSysGPS, {3}, two);
         AddSats(e, NaviSysGLO, {3}, two);
       },
       &onlyE, 4, {}},
      {"ten GPS satellites of eight signals split at 64 cells",
       [&](RtcmRawObsEpoch& e) { AddSats(e, NaviSysGPS, Range(1, 10), eight); },
       nullptr, 4,
       {{1074, Range(1, 8), eight, false, 64}, {1074, {9, 10}, eight, true, 16}}},
      {"the same in MSM7",
       [&](RtcmRawObsEpoch& e) { AddSats(e, NaviSysGPS, Range(1, 10), eight); },
       nullptr, 7,
       {{1077, Range(1, 8), eight, false, 64}, {1077, {9, 10}, eight, true, 16}}},
      {"end mark off",
       [&](RtcmRawObsEpoch& e) { AddSats(e, NaviSysGPS, Range(1, 10), eight); },
       nullptr, 4,
       {{1074, Range(1, 8), eight, false, 64}, {1074, {9, 10}, eight, false, 16}}, nullptr, 0},
      {"system filter GR",
       [&](RtcmRawObsEpoch& e) {
         // The output follows the system codes, GLONASS (2) before GPS (5), and not the order of
         // the letters in the filter.
         for (uint8_t sys : {NaviSysBDS, NaviSysGLO, NaviSysGAL, NaviSysGPS}) AddSats(e, sys, {3}, two);
       },
       &gr, 4, {{1084, {3}, two, false, 2}, {1074, {3}, two, true, 2}}},
      {"default system order",
       [&](RtcmRawObsEpoch& e) {
         // Added from 6 down to 1, so the ascending order of the frames must come from the packer.
         for (uint8_t sys = 6; sys >= 1; --sys) AddSats(e, sys, {3}, two);
       },
       nullptr, 7,
       {{1127, {3}, two, false, 2},
        {1087, {3}, two, false, 2},
        {1097, {3}, two, false, 2},
        {1117, {3}, two, false, 2},
        {1077, {3}, two, false, 2},
        {1107, {3}, two, true, 2}}},
      {"sort list 5, 2 packs only those",
       [&](RtcmRawObsEpoch& e) {
         for (uint8_t sys : {NaviSysGLO, NaviSysGAL, NaviSysGPS}) AddSats(e, sys, {3}, two);
         // The second 5 must not pack GPS twice, and Galileo, which has data but is not in the
         // list, is left out.
         e.SortList = {5, 2, 5};
       },
       nullptr, 4, {{1074, {3}, two, false, 2}, {1084, {3}, two, true, 2}}},
      {"BeiDou first message up to PRN 16",
       [&](RtcmRawObsEpoch& e) { AddSats(e, NaviSysBDS, {5, 10, 25, 30}, two); },
       nullptr, 4, {{1124, {5, 10}, two, false, 4}, {1124, {25, 30}, two, true, 4}}},
      {"BeiDou above PRN 16 only",
       [&](RtcmRawObsEpoch& e) { AddSats(e, NaviSysBDS, {19, 20, 25}, two); },
       nullptr, 4, {{1124, {19, 20, 25}, two, true, 6}}},
      {"BeiDou at most twelve in the first MSM4 message",
       [&](RtcmRawObsEpoch& e) { AddSats(e, NaviSysBDS, Range(1, 20), {2}); },
       nullptr, 4, {{1124, Range(1, 12), {2}, false, 12}, {1124, Range(13, 20), {2}, true, 8}}, kEncodeType2},
      {"MSM7 ignores the twelve",
       [&](RtcmRawObsEpoch& e) { AddSats(e, NaviSysBDS, Range(1, 20), {2}); },
       nullptr, 7, {{1127, Range(1, 20), {2}, true, 20}}, kEncodeType2},
      {"BD2 off in MSM4",
       [&](RtcmRawObsEpoch& e) { AddSats(e, NaviSysBDS, {3, 20}, two); },
       &noBd2, 4, {{1124, {20}, two, true, 2}}},
      {"BD2 off kept by MSM7",
       [&](RtcmRawObsEpoch& e) { AddSats(e, NaviSysBDS, {3, 20}, two); },
       &noBd2, 7, {{1127, {3}, two, false, 2}, {1127, {20}, two, true, 2}}},
      {"BD3 off in MSM4",
       [&](RtcmRawObsEpoch& e) { AddSats(e, NaviSysBDS, {3, 20}, two); },
       &noBd3, 4, {{1124, {3}, two, true, 2}}},
      {"BD3 off in MSM7",
       [&](RtcmRawObsEpoch& e) { AddSats(e, NaviSysBDS, {3, 20}, two); },
       &noBd3, 7, {{1127, {3}, two, true, 2}}},
      {"removed BeiDou PRNs",
       [&](RtcmRawObsEpoch& e) { AddSats(e, NaviSysBDS, {3, 20}, two); },
       &delPrns, 4, {{1124, {20}, two, true, 2}}},
      {"GPS white list leaves SBAS alone",
       [&](RtcmRawObsEpoch& e) {
         // The list leaves PRN 3 with signal 2 and PRN 5, which has only signal 15, with nothing.
         // PRN 5 still stays in the satellite mask, so the message has two satellites and one
         // cell.
         AddSats(e, NaviSysGPS, {3}, two);
         AddSats(e, NaviSysGPS, {5}, {15});
         AddSats(e, NaviSysSBS, {3}, two);
       },
       &gpsWl, 4, {{1074, {3, 5}, {2}, false, 1}, {1104, {3}, two, true, 2}}},
      {"fixed GLONASS signal in the mask",
       [&](RtcmRawObsEpoch& e) { AddSats(e, NaviSysGLO, {3}, {2}); },
       &gloFixed, 4, {{1084, {3}, {2, 8}, true, 1}}},
      {"satellite without values stays in the mask",
       [&](RtcmRawObsEpoch& e) {
         // Both cells belong to PRN 3; PRN 4 is named in the mask only.
         AddSats(e, NaviSysGPS, {3}, two);
         AddSats(e, NaviSysGPS, {4}, {});
       },
       nullptr, 4, {{1074, {3, 4}, two, true, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own epoch, because packing may reset sets and remove satellites.
    RtcmRawObsEpoch e;
    c.build(e);
    const Packed p = Pack(e, c.opts, c.msm, c.endMark, c.hook);
    EXPECT_EQ(p.got, c.want);
  }
}

TEST(EpochPacker, FilteredSystemsAreEmptiedInTheEpoch) {
  EncodeVars gr;
  gr.NaviSysFilter = "GR";
  RtcmRawObsEpoch e;
  for (uint8_t sys : {NaviSysBDS, NaviSysGLO, NaviSysGAL, NaviSysGPS}) AddSats(e, sys, {3, 20}, {2});
  EncodeVars noBd3;
  noBd3.BD3_enable = false;
  Pack(e, &gr, 4);
  // A filtered set is reset, not taken out: GetObs still returns it, but it is no longer valid and
  // has no satellites.
  EXPECT_FALSE(e.GetObs(NaviSysBDS)->IsValid());
  EXPECT_FALSE(e.GetObs(NaviSysGAL)->IsValid());
  EXPECT_TRUE(e.GetObs(NaviSysGPS)->IsValid());
  EXPECT_EQ(e.GetObs(NaviSysGAL)->GetSatsN(), 0);

  RtcmRawObsEpoch b;
  AddSats(b, NaviSysBDS, {3, 20}, {2});
  Pack(b, &noBd3, 7);
  // The removal of PRN 20 stays in the caller's set after packing.
  EXPECT_EQ(b.GetObs(NaviSysBDS)->ExtractSats(), Prns{3});
}

TEST(EpochPacker, HeadersFromTheSetTheEpochAndTheHook) {
  for (int msm : {4, 7}) {
    SCOPED_TRACE(msm);
    RtcmRawObsEpoch e;
    AddSats(e, NaviSysBDS, {3}, {2});
    AddSats(e, NaviSysGLO, {3}, {2});
    e.TOW = 345600000;
    for (uint8_t sys : {NaviSysBDS, NaviSysGLO}) {
      // TOW gets a value that must be replaced, while IODS and ExternalClk get values that must
      // reach the frames.
      RtcmRawObsHeader& h = e.GetObs(sys)->Header;
      h.TOW = 1000;  // the epoch's time wins
      h.IODS = 5;
      h.ExternalClk = 2;
    }
    const MsmMessageHook hook = [](RtcmRawMsm& m) {
      RtcmRawMsmHeader& h = m.GetHeader();
      // AddSats gave the sets station id 1, so 99 in the frames shows that the hook has the last
      // word.
      h.StaID = 99;
      h.ClkSteering = 1;
      h.SmoothingInterval = 1;
    };
    const Packed p = Pack(e, nullptr, msm, 1, hook);
    ASSERT_EQ(p.frames.size(), 2u);
    for (const std::string& f : p.frames) {
      const std::unique_ptr<RtcmRawMsm> m = DecodeFrame(f);
      const RtcmRawMsmHeader& h = m->GetHeader();
      EXPECT_EQ(h.GetTOW(), 345600000u);
      EXPECT_EQ(h.StaID, 99);
      EXPECT_EQ(h.ClkSteering, 1);
      EXPECT_EQ(h.SmoothingInterval, 1);
      EXPECT_EQ(h.IODS, 5);
      EXPECT_EQ(h.ExternalClk, 2);
    }
    // BeiDou and GLONASS keep their own time fields on the wire.
    EXPECT_EQ(DecodeFrame(p.frames[0])->GetHeader().EpochT, 345600000u - 14000);
    // 345600000 ms is exactly four days. BeiDou time is 14 s behind GPS time, hence the 14000
    // above. GLONASS time is three hours ahead less 18 leap seconds: day 4 and 10800000 - 18000 =
    // 10782000 ms.
    EXPECT_EQ(DecodeFrame(p.frames[1])->GetHeader().ExtractGloTime(),
              std::make_pair(4u, static_cast<uint32_t>(10782000)));
  }
}

TEST(EpochPacker, SystemLoopCountsTheMessagesItMakes) {
  RtcmRawObsEpoch e;
  AddSats(e, NaviSysGPS, Range(1, 10), {2, 3, 8, 9, 15, 16, 22, 23});
  // Has no values, so it can never add a cell.
  AddSats(e, NaviSysGPS, {30}, {});
  const RtcmRawMsmObs& set = *e.GetObs(NaviSysGPS);
  struct Case {
    const char* name;
    Sigs whiteList;
    int64_t n;
    std::vector<int> cells;
  };
  // Signal 2 alone gives ten cells, which fit one message. Signal 5 is on no satellite, yet the
  // loop still hands over and counts one record with 0 cells, which the epoch packers would drop.
  const Case cases[] = {
      // PRN 30 rides along in the second message without a cell.
      {"all signals", {}, 2, {64, 16}},
      {"one signal", {2}, 1, {10}},
      {"no signal present", {5}, 1, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both message kinds must split the set at the same places, so they share the expected cells.
    std::vector<int> cells4, cells7;
    EXPECT_EQ(EncodeMsm4FromObsV1(
                  set, c.whiteList, {}, [] { return std::make_unique<RtcmRawMsm4>(); },
                  [&](std::unique_ptr<RtcmRawMsm4> m) { cells4.push_back(m->Header.CellN); }),
              c.n);
    EXPECT_EQ(EncodeMsm7FromObs(
                  set, c.whiteList, {}, [] { return std::make_unique<RtcmRawMsm7>(); },
                  [&](std::unique_ptr<RtcmRawMsm7> m) { cells7.push_back(m->Header.CellN); }),
              c.n);
    EXPECT_EQ(cells4, c.cells);
    EXPECT_EQ(cells7, c.cells);
  }
}

// The cells of a message: (system, PRN, signal) -> the values.
using CellKey = std::tuple<int, int, int>;
using CellMap = std::map<CellKey, RtcmRawSatSigObs>;

void AddCells(RtcmRawMsm& m, CellMap& out) {
  // A repeated key overwrites the earlier cell, so the size of the map is the number of distinct
  // cells.
  m.RangeObs([&](const RtcmRawSatSigObs& c) { out[{c.NaviSys, c.SatId, c.SigId}] = c; });
}

// The MSM7 epochs of the capture, by GPS time of week.
std::map<uint32_t, std::vector<std::string>> CaptureMsm7Epochs() {
  std::map<uint32_t, std::vector<std::string>> out;
  for (const std::string& f : testing::SplitFrames(testing::ReadStationCapture())) {
    if (GetRtcmMsgId(f, 24) % 10 != 7) continue;
    RtcmRawMsm7 m;
    // Frames that fail to decode are left out, so the test below can require each remaining one to
    // decode.
    if (m.DecodeMsm(f)) continue;
    // GetTOW brings the systems to one time scale. The raw time fields of BeiDou and GLONASS
    // differ from it and would tear an epoch apart.
    out[m.Header.GetTOW()].push_back(f);
  }
  return out;
}

TEST(EpochPacker, CaptureEpochsPackBackToTheSameCells) {
  const auto epochs = CaptureMsm7Epochs();
  // Without this check a missing capture would leave the loop with no rounds and the test would
  // pass without testing anything.
  ASSERT_GE(epochs.size(), 19u) << "station capture missing";
  for (const auto& [tow, frames] : epochs) {
    SCOPED_TRACE(tow);
    RtcmRawObsEpoch e;
    CellMap want;
    for (const std::string& f : frames) {
      RtcmRawMsm7 m;
      ASSERT_FALSE(m.DecodeMsm(f));
      e.AddObs(m);
      AddCells(m, want);
    }
    const EncodeVars all;
    const Packed p7 = Pack(e, &all, 7);
    CellMap got7;
    for (const std::string& f : p7.frames) AddCells(*DecodeFrame(f), got7);
    // The sizes come first, because got7[key] below inserts an empty cell when the key is absent.
    ASSERT_EQ(got7.size(), want.size());
    for (const auto& [key, w] : want) {
      const RtcmRawSatSigObs& g = got7[key];
      // Compared exactly: going from MSM7 to MSM7 must not change any of these values.
      EXPECT_EQ(std::tie(g.RoughRR, g.RoughPRR, g.PsRng0, g.PhRng0, g.LktV, g.HalfAmb, g.Cnr, g.PhaRR),
                std::tie(w.RoughRR, w.RoughPRR, w.PsRng0, w.PhRng0, w.LktV, w.HalfAmb, w.Cnr, w.PhaRR));
    }

    // MSM4 keeps the ranges at its own resolution and whole dB-Hz, and a
    // decoded MSM4 epoch packs into the same frames again.
    const Packed p4 = Pack(e, nullptr, 4);
    // Filled from the decoded MSM4 frames, whose values are already rounded, so packing it must
    // not alter them a second time.
    RtcmRawObsEpoch again;
    CellMap got4;
    for (const std::string& f : p4.frames) {
      const std::unique_ptr<RtcmRawMsm> m = DecodeFrame(f);
      again.AddObs(*m);
      AddCells(*m, got4);
    }
    ASSERT_EQ(got4.size(), want.size());
    for (const auto& [key, w] : want) {
      const RtcmRawSatSigObs& g = got4[key];
      EXPECT_EQ(g.RoughRR, w.RoughRR);
      // The mark for a missing value must come back as itself, so it is kept apart from the
      // comparison with a tolerance.
      if (w.PsRng0 == NoPsRng) {
        EXPECT_EQ(g.PsRng0, NoPsRng);
      } else {
        // Rounding to the nearest step is off by at most half a step; 1e-9 allows for
        // floating-point error.
        EXPECT_NEAR(g.PsRng0, w.PsRng0, Df400Unit / 2 + 1e-9);
      }
      if (w.PhRng0 == NoPhRng) {
        EXPECT_EQ(g.PhRng0, NoPhRng);
      } else {
        EXPECT_NEAR(g.PhRng0, w.PhRng0, Df401Unit / 2 + 1e-9);
      }
      // The fraction is dropped, not rounded: 45.75 must come back as 45.
      EXPECT_EQ(g.Cnr, std::floor(w.Cnr));
    }
    // Compares the frames byte for byte, checksums included.
    EXPECT_EQ(Pack(again, nullptr, 4).frames, p4.frames);
    ASSERT_FALSE(p4.got.empty());
    // i + 1 equals the size for the last frame alone, so an end flag on an earlier one fails too.
    for (size_t i = 0; i < p4.got.size(); ++i) EXPECT_EQ(p4.got[i].end, i + 1 == p4.got.size());
  }
}

}  // namespace
}  // namespace gnss
