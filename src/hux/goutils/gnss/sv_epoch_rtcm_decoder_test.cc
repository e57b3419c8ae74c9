/*
 * Feeds the epoch decoder with frames built by hand and with a recorded station stream. Helpers
 * encode MSM4 and MSM7 frames, and Tap turns each closed epoch into a short text, so that a test
 * can compare closing reason, time and satellite counts at once. The capture tests compare the
 * decoder with two independent readings of the same bytes: the satellites announced in the message
 * headers, and epochs rebuilt frame by frame. The rest cover GLONASS days, times out of range,
 * failed frames and the routing of diagnostics.
 */
#include "hux/goutils/gnss/sv_epoch_rtcm_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corekit/format.h"
#include "hux/goutils/gnss/frame_writer_testing.h"
#include "hux/goutils/gnss/msm4.h"
#include "hux/goutils/gnss/msm5.h"
#include "hux/goutils/gnss/msm7.h"
#include "hux/goutils/gnss/msm_frame_testing.h"
#include "hux/goutils/gnss/msm_header.h"
#include "hux/goutils/gnss/msm_values.h"
#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/raw_msm_obs.h"
#include "hux/goutils/gnss/rtcm_bits.h"
#include "hux/goutils/gnss/rtcm_frame.h"
#include "hux/goutils/gnss/signal_tables.h"
#include "hux/goutils/gnss/station_capture_testing.h"
#include "hux/goutils/gnss/sv_sig_convert.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/logger_default.h"

namespace gnss {
namespace {

using Frames = std::vector<std::string>;
using Texts = std::vector<std::string>;

// Day 4 of the week at 00:00:00, since 4 * 86400000 = 345600000.
constexpr uint32_t kT = 345600000;  // GPS ms of week

// An MSM4 frame of every listed satellite on every listed signal id.
std::string Msm4(uint16_t msgId, uint32_t tow, bool last, const std::vector<uint8_t>& prns,
                 const std::vector<uint8_t>& sigs = {2}, uint16_t sta = 77) {
  RtcmRawMsmObs set;
  set.Header.NaviSys = MsgIdNaviSys(msgId);
  set.Header.MsgID = msgId;
  set.Header.StaID = sta;
  set.Header.TOW = tow;
  // The station number goes into the 3-bit IODS and the smoothing interval as its remainder by 8,
  // so messages of different stations can be told apart by these fields: 75 gives 3 and 78 gives
  // 6.
  set.Header.IODS = static_cast<uint8_t>(sta % 8);
  set.Header.ClkSteering = 1;
  set.Header.ExternalClk = 2;
  set.Header.SmoothingType = 1;
  set.Header.SmoothingInterval = static_cast<uint8_t>(sta % 8);
  for (uint8_t prn : prns) {
    RtcmRawObsSat* r = set.CheckGetSatObs(prn);
    r->Satid = prn;
    // Makes the values predictable: satellite 3 on signal id 2 gets a range of 73 light
    // milliseconds plus 12 m.
    r->RoughRR = (70 + prn) * LightMs;
    for (uint8_t sig : sigs) {
      r->PsRngV[sig - 1] = 10 + sig;
      r->PhRngV[sig - 1] = 20 + sig;
      r->Cnr[sig - 1] = 40;
    }
  }
  RtcmRawMsm4 m;
  m.CopyFromObsWhole(set, last);
  utils::BytesBuilder b;
  m.EncodeMsm(b, 0);
  return b.String();
}

// A frame that is no observation message: the number and some bytes.
std::string Other(uint16_t msgId) {
  // 12 + 36 bits make a payload of 6 whole bytes.
  testing::BitWriter w;
  w.Put(msgId, 12);
  w.Put(0x5A5A5A, 36);
  return testing::Frame(w.Bytes());
}

// "C:1 R:2 " for the satellites per system.
std::string SatCounts(const GnssSVEpoch& e) {
  // Systems come in the order of their numbers and those without satellites are left out, so the
  // text does not depend on the order in which the messages arrived.
  std::string out;
  for (uint8_t sys = 1; sys <= 7; ++sys) {
    if (const int64_t n = e.StatNaviSatNum(sys)) out += corekit::Sprintf("%s:%d ", NaviSysLetter(sys), n);
  }
  return out;
}

// A decoder recording every epoch closed ("reason@TOW counts") and every
// diagnostic.
struct Tap {
  // The hooks set in the constructor capture this, so a Tap has to stay where it was built. epochs
  // holds the shared pointers, which lead to one and the same object unless EpochNewFlag is 1.
  std::unique_ptr<GnssSVEpochRtcmDecoder> dec = NewGnssSVEpochRtcmDecoder();
  Texts closed, msgs;
  std::vector<std::shared_ptr<GnssSVEpoch>> epochs;

  Tap() {
    dec->OnEpochFunc = [this](const std::shared_ptr<GnssSVEpoch>& e, int reason) {
      closed.push_back(corekit::Sprintf("%d@%d %s", reason, e->TOW, SatCounts(*e)));
      epochs.push_back(e);
    };
    dec->OutputMessageFunc = [this](std::string_view format, const corekit::Args& args) {
      msgs.push_back(corekit::Vsprintf(format, args));
    };
  }
  void Feed(const Frames& frames) {
    for (const std::string& f : frames) dec->InputBuf(f);
  }
};

TEST(GnssSVEpochRtcmDecoder, EpochsAndClosingReasons) {
  const std::string t0 = corekit::Sprintf("@%d ", kT), t1 = corekit::Sprintf("@%d ", kT + 1000),
                    t2 = corekit::Sprintf("@%d ", kT + 2000);
  // In the lost-message case the frame at kT + 1000 first closes the epoch at kT with reason 1 and
  // then opens its own, which InputDone closes. In the shared-list case satellites {1, 2} and {2,
  // 9} make three, not four.
  const struct {
    const char* name;
    Frames frames;
    Texts fed, done;  // closed while feeding, then by InputDone
  } cases[] = {
      {"last message closes",
       {Msm4(1074, kT, false, {1, 5}), Msm4(1084, kT, false, {3, 4}), Msm4(1124, kT, true, {8})},
       {"0" + t0 + "C:1 R:2 G:2 "},
       {}},
      {"lost last message: closed by the next time before it is added",
       {Msm4(1074, kT, false, {1, 5}), Msm4(1084, kT, false, {3, 4}), Msm4(1074, kT + 1000, false, {1})},
       {"1" + t0 + "R:2 G:2 "},
       {"1" + t1 + "G:1 "}},
      {"no end flags: each epoch closed by the next",
       {Msm4(1074, kT, false, {1}), Msm4(1074, kT + 1000, false, {1, 2}), Msm4(1074, kT + 2000, false, {1, 2, 3})},
       {"1" + t0 + "G:1 ", "1" + t1 + "G:2 "},
       {"1" + t2 + "G:3 "}},
      {"same time after an end flag starts another epoch",
       {Msm4(1074, kT, true, {1}), Msm4(1084, kT, false, {2})},
       {"0" + t0 + "G:1 "},
       {"1" + t0 + "R:1 "}},
      {"several messages of one system share its satellite list",
       {Msm4(1074, kT, false, {1, 2}), Msm4(1074, kT, true, {2, 9})},
       {"0" + t0 + "G:3 "},
       {}},
      {"SBAS MSM4 decoded; other messages not",
       {Other(1005), Msm4(1104, kT, false, {20}), Other(1014), Other(1073), Other(1076), Other(1230)},
       {},
       {"1" + t0 + "S:1 "}},
      {"nothing to close", {Other(1005)}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tap r;
    r.Feed(c.frames);
    EXPECT_EQ(r.closed, c.fed);
    r.closed.clear();
    r.dec->InputDone();
    EXPECT_EQ(r.closed, c.done);
    r.closed.clear();
    // With no message counted since the last close, a second end of input must not deliver the
    // epoch again.
    r.dec->InputDone();
    EXPECT_EQ(r.closed, Texts{});
    EXPECT_EQ(r.msgs, Texts{});
  }
}

TEST(GnssSVEpochRtcmDecoder, EpochHeaderFromFirstMessage) {
  Tap r;
  // The two stations differ so that the source of the header can be seen: 75 gives IODS 3, and a
  // header taken from the second message would show 6.
  r.Feed({Msm4(1124, kT, false, {8}, {2}, 75), Msm4(1084, kT, true, {3}, {2}, 78)});
  ASSERT_EQ(r.epochs.size(), 1u);
  const GnssSVEpoch& e = *r.epochs[0];
  EXPECT_EQ(e.TOW, kT);  // BeiDou and GLONASS times as GPS time of week
  EXPECT_EQ(e.Week, 0u);
  EXPECT_EQ(e.StaID, 75);
  EXPECT_EQ(e.IODS, 3);
  EXPECT_EQ(e.SmoothingInterval, 3);
  EXPECT_EQ(e.SmoothingType, 1);
  EXPECT_EQ(e.ClkSteering, 1);
  EXPECT_EQ(e.ExternalClk, 2);
  const GnssSVObs* g = e.GetRawObs(NaviSysGLO, 3);
  ASSERT_NE(g, nullptr);
  // The MSM4 fine range has steps of 2^-24 ms, about 0.018 m, so the decoded value may differ from
  // 73 light milliseconds plus 12 m by a rounding error below 0.02 m.
  EXPECT_NEAR(g->SlotAt(0).PsV, 73 * LightMs + 12, 0.02);
}

TEST(GnssSVEpochRtcmDecoder, OnRtcmBufSeesEveryFrameFirst) {
  const Frames frames = {Other(1005), Msm4(1074, kT, false, {1}), Msm4(1084, kT, true, {2}), Other(1230)};
  Tap r;
  std::vector<std::pair<uint16_t, std::string>> seen;
  r.dec->OnRtcmBuf = [&](uint16_t id, std::string_view frame) {
    seen.emplace_back(id, std::string(frame));
    // The GPS frame still shows up in seen, but its satellite must be missing from the closed
    // epoch.
    return id != 1074;  // consumed: neither decoded nor counted
  };
  r.Feed(frames);
  ASSERT_EQ(seen.size(), frames.size());
  const uint16_t ids[] = {1005, 1074, 1084, 1230};
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(seen[i].first, ids[i]);
    EXPECT_EQ(seen[i].second, frames[i]);
  }
  EXPECT_EQ(r.closed, Texts{corekit::Sprintf("0@%d R:1 ", kT)});

  // Frames framed by the owner go the same way.
  r.closed.clear();
  // Skips the frame decoder. The frame repeats the time of the epoch just closed, and because that
  // one is finished it opens and closes an epoch of its own.
  r.dec->InputRtcmBuf(frames[2]);
  EXPECT_EQ(r.closed, Texts{corekit::Sprintf("0@%d R:1 ", kT)});
}

TEST(GnssSVEpochRtcmDecoder, EpochObjectsNewOrReused) {
  // Four frames make three epochs: the first is closed by its end flag, the next two frames share
  // kT + 1000, and the last frame has no end flag and is closed by InputDone.
  const Frames frames = {Msm4(1074, kT, true, {1}), Msm4(1074, kT + 1000, false, {1, 2}),
                         Msm4(1084, kT + 1000, true, {4}), Msm4(1074, kT + 2000, false, {3})};
  for (int8_t flag : {0, 1, 2}) {
    SCOPED_TRACE(int(flag));
    Tap r;
    r.dec->EpochNewFlag = flag;
    r.Feed(frames);
    r.dec->InputDone();
    ASSERT_EQ(r.epochs.size(), 3u);
    const std::set<GnssSVEpoch*> objects = {r.epochs[0].get(), r.epochs[1].get(), r.epochs[2].get()};
    if (flag == 1) {
      // Each receiver keeps its own epoch, untouched afterwards.
      EXPECT_EQ(objects.size(), 3u);
      EXPECT_EQ(r.epochs[0]->TOW, kT);
      EXPECT_EQ(SatCounts(*r.epochs[0]), "G:1 ");
      EXPECT_EQ(SatCounts(*r.epochs[1]), "R:1 G:2 ");
    } else {
      // The three pointers are equal, so epochs[0] shows satellite 3 of the last epoch. The texts
      // in closed are still right, because they were made inside the hook.
      EXPECT_EQ(objects.size(), 1u);
      EXPECT_EQ(SatCounts(*r.epochs[0]), "G:1 ");  // the last epoch
    }
    EXPECT_EQ(r.closed, (Texts{corekit::Sprintf("0@%d G:1 ", kT), corekit::Sprintf("0@%d R:1 G:2 ", kT + 1000),
                               corekit::Sprintf("1@%d G:1 ", kT + 2000)}));
  }
}

TEST(GnssSVEpochRtcmDecoder, CellsWithoutSlot) {
  // GPS id 5 has no slot of its own.
  const std::string f = Msm4(1074, kT, true, {6}, {2, 5});
  for (bool hook : {false, true}) {
    SCOPED_TRACE(hook);
    Tap r;
    if (hook) {
      // Answers for GPS id 5 alone. The 0 for id 2 sends the decoder to its table, so the L1
      // signal must come out the same with and without the hook.
      r.dec->OnSignConvert = [](uint8_t sys, uint8_t id) -> uint8_t { return sys == NaviSysGPS && id == 5 ? 9 : 0; };
    }
    r.Feed({f});
    ASSERT_EQ(r.epochs.size(), 1u);
    const GnssSVObs* s = r.epochs[0]->GetRawObs(NaviSysGPS, 6);
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->SlotAt(0).PsV, 76 * LightMs + 12, 0.02);
    EXPECT_EQ(s->SlotAt(8).PsV != 0, hook);  // slot 9 "1N"
  }
}

TEST(GnssSVEpochRtcmDecoder, FrequencyHookSetsDoppler) {
  // A real MSM7 message with rates; every cell's Doppler under a hook
  // that answers one frequency for BeiDou only.
  const std::string capture = testing::ReadStationCapture();
  ASSERT_FALSE(capture.empty());
  std::vector<std::tuple<uint8_t, uint16_t, uint8_t>> asked;
  Tap plain, hooked;
  // Keeps the first epoch of both decoders intact for the comparison after the whole capture has
  // been fed.
  plain.dec->EpochNewFlag = hooked.dec->EpochNewFlag = 1;
  hooked.dec->OnSignFreqGetFunc = [&](uint8_t sys, uint16_t sat, uint8_t slot) {
    asked.emplace_back(sys, sat, slot);
    // 0 selects the built-in frequency, so the systems other than BeiDou must give the same
    // Doppler in both decoders.
    return sys == NaviSysBDS ? 1.5e9 : 0.0;
  };
  plain.dec->InputBuf(capture);
  hooked.dec->InputBuf(capture);
  ASSERT_FALSE(plain.epochs.empty());
  ASSERT_FALSE(asked.empty());
  const GnssSVEpoch& a = *plain.epochs[0];
  const GnssSVEpoch& b = *hooked.epochs[0];
  int bds = 0;
  a.CompareFunc(b, [&](const GnssSVObs& l, const GnssSVObs*, GnssSVSignal* ls, GnssSVSignal* rs) {
    if (ls == nullptr) return true;
    SCOPED_TRACE(l.GetPrnCode());
    if (l.NaviSys != NaviSysBDS) {
      EXPECT_EQ(rs->Doppler, ls->Doppler);
      return true;
    }
    EXPECT_NE(ls->Doppler, 0);
    // Doppler is the rate times frequency over the speed of light, so for the same rate it scales
    // with the frequency, here by 1.5e9 / 1561.098e6, about 0.961.
    EXPECT_NEAR(rs->Doppler, ls->Doppler * 1.5e9 / 1561.098e6, 1e-6);
    ++bds;
    return true;
  });
  EXPECT_GT(bds, 0);
}

// Every MSM frame of the capture: (TOW, system) -> satellites announced.
std::map<std::pair<uint32_t, uint8_t>, std::set<int>> CaptureSatellites(const std::string& capture) {
  std::map<std::pair<uint32_t, uint8_t>, std::set<int>> out;
  for (const std::string& f : testing::SplitFrames(capture)) {
    const auto id = static_cast<uint16_t>(GetRtcmMsgId(f, 24));
    // The same choice of messages as in the decoder: a known system and a type digit of 4, 5 or 7.
    if (MsgIdNaviSys(id) == 0 || (id % 10 != 4 && id % 10 != 5 && id % 10 != 7)) continue;
    RtcmRawMsmHeader h;
    EXPECT_FALSE(h.Decode(RtcmFramePayload(f)).second);
    // Messages of one system and time share an entry, so a satellite announced twice counts once.
    // The entry is made even for a message without satellites.
    auto& sats = out[{h.GetTOW(), h.NaviSys}];
    for (uint8_t prn : h.ExtractSats()) sats.insert(prn);
  }
  return out;
}

TEST(GnssSVEpochRtcmDecoder, StationCapture) {
  const std::string capture = testing::ReadStationCapture();
  ASSERT_FALSE(capture.empty());
  // Read from the satellite lists in the headers, without decoding a cell, so it does not depend
  // on the code under test.
  const auto announced = CaptureSatellites(capture);
  for (bool copyRough : {false, true}) {
    SCOPED_TRACE(copyRough);
    Tap r;
    r.dec->EpochNewFlag = 1;
    r.dec->CopyRoughR = copyRough;
    std::vector<int> reasons;
    // A copy of the hook Tap installed. The new hook calls it after noting the reason, so closed
    // and epochs are still filled.
    const auto record = r.dec->OnEpochFunc;
    r.dec->OnEpochFunc = [&](const std::shared_ptr<GnssSVEpoch>& e, int reason) {
      reasons.push_back(reason);
      record(e, reason);
    };
    // In uneven pieces, as a stream arrives.
    for (size_t i = 0; i < capture.size(); i += 777) r.dec->InputBuf(std::string_view(capture).substr(i, 777));
    EXPECT_EQ(reasons.size(), 19u);  // the last epoch of the capture is cut off
    r.dec->InputDone();
    ASSERT_EQ(r.epochs.size(), 20u);
    // The first 19 epochs end with an end flag, and the last is closed by InputDone.
    for (size_t i = 0; i < reasons.size(); ++i) EXPECT_EQ(reasons[i], i < 19 ? 0 : 1) << i;
    EXPECT_EQ(r.msgs, Texts{});

    std::map<std::pair<uint32_t, uint8_t>, std::set<int>> decoded;
    for (const auto& e : r.epochs) {
      e->Range([&](uint8_t sys, GnssSVObs& obs) {
        decoded[{e->TOW, sys}].insert(obs.Satid);
        SCOPED_TRACE(obs.GetPrnCode());
        if (!copyRough) {
          EXPECT_EQ(obs.RoughR, 0);
          EXPECT_EQ(obs.RoughPRR, 0);
          return true;
        }
        // The messages' rough values: each range and rate is within a
        // fine field's reach of them.
        EXPECT_NE(obs.RoughR, 0);
        obs.RangeSignal([&](GnssSVSignal& sig) {
          if (sig.PsV != 0) {
            EXPECT_LE(std::fabs(sig.PsV - obs.RoughR), MaxFinePsRng);
          }
          // The epoch stores slots while GetSigFreq takes MSM ids, so the slot is turned back into
          // an id first.
          const double f = GetSigFreq(sys, GnssSvSigId2RtcmSigID(sys, sig.SigId), static_cast<uint8_t>(obs.Satid));
          EXPECT_NE(sig.Doppler, 0);
          // Doppler times the wavelength is the rate in m/s. The fine rate is a signed 15-bit
          // count of 0.0001 m/s, so it can lie at most 1.6384 m/s from the rough one.
          EXPECT_LE(std::fabs(sig.Doppler * SpeedOfLight / f - obs.RoughPRR), 1.6384);
          return true;
        });
        return true;
      });
    }
    // SBAS messages of the capture announce no satellites.
    auto want = announced;
    // A message without satellites leaves an empty entry in announced but adds nothing to an
    // epoch, so such entries must go before the comparison.
    std::erase_if(want, [](const auto& kv) { return kv.second.empty(); });
    EXPECT_EQ(decoded, want);
    EXPECT_EQ(r.epochs[0]->TOW, 59901000u);
    EXPECT_EQ(SatCounts(*r.epochs[0]), "C:8 R:10 E:11 G:14 ");
    EXPECT_EQ(SatCounts(*r.epochs[19]), "R:10 G:14 ");
  }
}

// Every value of the epoch's satellites, doubles to the last bit.
std::string ExactDump(GnssSVEpoch& e) {
  std::ostringstream out;
  // Hexadecimal floats show each double exactly, so equal texts mean equal values and not just
  // values that round to the same decimals.
  out << std::hexfloat;
  e.Range([&](uint8_t, GnssSVObs& o) {
    out << int{o.NaviSys} << "/" << o.Satid << " " << o.RoughR << " " << o.RoughPRR << " " << int{o.GloChannel} << "\n";
    // All slots are printed, empty ones too, so a value left behind in a reused epoch would show.
    for (int i = 0; i < SvSlots; ++i) {
      const GnssSVObsSlot& v = o.SlotAt(i);
      out << " " << v.PsV << " " << v.PhV << " " << v.Doppler << " " << v.LkT << " " << int{v.HalfAmb} << " "
          << v.Cnr << " " << int{v.LLI} << "\n";
    }
    return true;
  });
  return out.str();
}

// The capture's epochs built the plain way: each frame into a record of
// its own, each cell through the epoch's setters; an epoch ends after the
// frames counted in ends (frames of any kind).
Texts EpochsFrameByFrame(const std::string& capture, const std::vector<size_t>& ends, bool copyRough,
                         const Func_SigConvert& conv) {
  Texts out;
  GnssSVEpoch e;
  size_t n = 0, next = 0;
  for (const std::string& f : testing::SplitFrames(capture)) {
    // ends holds running frame counts. With ends {3, 7} the first epoch is dumped when frame 3,
    // counted from 0, comes up, so it holds frames 0 to 2 and the second holds 3 to 6.
    if (next < ends.size() && n == ends[next]) {
      out.push_back(ExactDump(e));
      e.Reset();
      ++next;
    }
    // Counted before frames of other kinds are skipped, because the counts in ends include them.
    ++n;
    const auto id = static_cast<uint16_t>(GetRtcmMsgId(f, 24));
    std::unique_ptr<RtcmRawMsm> m;
    if (MsgIdNaviSys(id) == 0) continue;
    if (id % 10 == 5) m = std::make_unique<RtcmRawMsm5>();
    if (id % 10 == 7) m = std::make_unique<RtcmRawMsm7>();
    if (id % 10 == 4) m = std::make_unique<RtcmRawMsm4>();
    // DecodeMsm returns an error that is true on failure, so a frame that does not decode adds
    // nothing, as in the decoder.
    if (!m || m->DecodeMsm(f)) continue;
    m->RangeObs([&](const RtcmRawSatSigObs& cell) {
      GnssSVSignal sig;
      GnssSvSignalFromRtcmRawSatSigObs(cell, sig, nullptr, conv);
      // A cell without a slot is dropped before its rough values are stored, which matches the
      // decoder's early return for slot 0.
      if (sig.SigId == 0) return;
      GnssSVObs* obs = e.SetObsSignal(sig);
      if (obs != nullptr && cell.GloChannel != NoGloChannel) obs->GloChannel = cell.GloChannel;
      // Outside the check on obs, so a signal with slot 33 still leaves the satellite's rough
      // values in the epoch.
      if (copyRough) e.SetRoughR(cell.NaviSys, cell.SatId, cell.RoughPRR, cell.RoughRR);
    });
  }
  // The last epoch ends with the last frame, so no further frame comes up to trigger its dump in
  // the loop.
  if (next < ends.size()) out.push_back(ExactDump(e));
  return out;
}

TEST(GnssSVEpochRtcmDecoder, EpochsHoldWhatEachFrameDecodedOnItsOwnGives) {
  // The decoder keeps one record per message kind and looks each
  // satellite up once per message; nothing of that may show. The capture
  // twice over, so that every record is reused.
  const std::string capture = testing::ReadStationCapture();
  ASSERT_FALSE(capture.empty());
  const std::string twice = capture + capture;
  // For Galileo 33 lies just past the last slot, and 0 leaves the other systems to the table.
  const Func_SigConvert outOfSlots = [](uint8_t sys, uint8_t id) -> uint8_t {
    return sys == NaviSysGAL && id != 0 ? 33 : 0;  // no slot: rough values only
  };
  const Func_SigConvert convs[] = {nullptr, OnSingalConvertFromRtcm, outOfSlots};
  for (int newFlag : {0, 1}) {
    for (bool copyRough : {false, true}) {
      for (size_t c = 0; c < std::size(convs); ++c) {
        SCOPED_TRACE(corekit::Sprintf("new %d rough %d conv %d", newFlag, int{copyRough}, c));
        auto dec = NewGnssSVEpochRtcmDecoder();
        dec->EpochNewFlag = static_cast<int8_t>(newFlag);
        dec->CopyRoughR = copyRough;
        dec->OnSignConvert = convs[c];
        Texts got;
        size_t frames = 0;
        bool done = false;
        std::vector<size_t> ends;  // an epoch closed by the next one ends before that one's frame
        // Counts the frame and then returns true, so that it is decoded as usual.
        dec->OnRtcmBuf = [&](uint16_t, std::string_view) { return ++frames, true; };
        dec->OnEpochFunc = [&](const std::shared_ptr<GnssSVEpoch>& e, int reason) {
          got.push_back(ExactDump(*e));
          // OnRtcmBuf has already counted the frame that closes an epoch by its new time, so that
          // frame is taken off again. During InputDone no such frame exists and the full count
          // stands.
          ends.push_back(reason == EpochClosedByNext && !done ? frames - 1 : frames);
        };
        dec->InputBuf(twice);
        done = true;
        dec->InputDone();
        // Two passes of 20 epochs. The first copy's last epoch lacks its end flag and is closed by
        // the first message of the second copy.
        ASSERT_EQ(got.size(), 40u);
        const Texts want = EpochsFrameByFrame(twice, ends, copyRough, convs[c]);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "epoch " << i;
      }
    }
  }
}

TEST(GnssSVEpochRtcmDecoder, DecodeFailures) {
  // An MSM7 frame whose payload stops after the message number.
  testing::BitWriter w;
  // 12 + 4 bits give a payload of 2 bytes, while the fixed part of an MSM header takes 169 bits.
  w.Put(1077, 12);
  w.Put(0, 4);
  const std::string broken = testing::Frame(w.Bytes());
  // The broken frame stands between two good ones of the same time, so a lost or split epoch would
  // show in closed.
  const Frames frames = {Msm4(1074, kT, false, {1}), broken, Msm4(1084, kT, true, {2})};
  const std::string want = "[1077]BUF小于169 bits";

  Tap r;
  r.Feed(frames);
  EXPECT_EQ(r.msgs, Texts{want});
  // The epoch in progress is not touched.
  EXPECT_EQ(r.closed, Texts{corekit::Sprintf("0@%d R:1 G:1 ", kT)});

  Tap hooked;
  std::vector<std::pair<uint16_t, std::string>> errs;
  hooked.dec->OnRtcmDecodeErr = [&](uint16_t id, const corekit::Error& err) { errs.emplace_back(id, err.Error()); };
  hooked.Feed(frames);
  // With the hook set the error goes there alone, and the message output stays empty.
  EXPECT_EQ(hooked.msgs, Texts{});
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(errs[0].first, 1077);
  EXPECT_EQ(errs[0].second, "BUF小于169 bits");
}

// A hand-built MSM7 frame of one satellite at a raw epoch time field.
std::string Msm7At(uint16_t msgId, uint32_t epochT, bool last, uint8_t prn = 3) {
  // epochT goes into the frame as given, which allows times that a normal encoder would not be
  // asked for.
  testing::MsmFrameFields f;
  f.msgId = msgId;
  f.epochT = epochT;
  f.last = last;
  f.sats = {{prn}};
  return testing::MsmFrame(f);
}

TEST(GnssSVEpochRtcmDecoder, GlonassTimesGoOnTheDayTheOtherSystemsGive) {
  // GLONASS runs on Moscow time: 3 h ahead of UTC, which is 18 s behind GPS, so it is ahead of GPS
  // by 10800000 - 18000 = 10782000 ms.
  constexpr uint32_t kDay = 86400000, kMoscow = 10782000;
  using testing::GloEpochT;
  // GLONASS at GPS time t on the given day of week (the true one or not).
  const auto glo = [&](uint32_t day, uint32_t t, bool last, uint8_t prn = 3) {
    // The time of day is always the true one and just the day is made up. At thu it is 45000000 +
    // 10782000 = 55782000 ms.
    return Msm7At(1087, GloEpochT(day, (t + kMoscow) % kDay), last, prn);
  };
  const auto at = [](int reason, uint32_t t, const char* sats) {
    return corekit::Sprintf("%d@%d %s", reason, t, sats);
  };
  const uint32_t thu = 4 * kDay + 45000000;    // Moscow day 4 as well
  // GPS time 421218000, still on GPS day 4. A GLONASS time of day just after 0 must therefore land
  // close to the last time given and not a day earlier.
  const uint32_t midnight = 5 * kDay - kMoscow;  // Moscow day 5 begins
  const struct {
    const char* name;
    Frames frames;
    Texts closed;
  } cases[] = {
      {"days of week 0, 1 and 7 (unknown) and the true one",
       {Msm7At(1077, thu, false), glo(0, thu, false, 1), glo(1, thu, false, 2), glo(7, thu, false, 3),
        glo(4, thu, false, 4), Msm7At(1097, thu, true)},
       {at(0, thu, "R:4 E:1 G:1 ")}},
      {"GLONASS first: the epoch before gives the day",
       {Msm7At(1077, thu, true), glo(0, thu + 1000, false), Msm7At(1077, thu + 1000, true)},
       {at(0, thu, "G:1 "), at(0, thu + 1000, "R:1 G:1 ")}},
      {"across Moscow midnight",
       {Msm7At(1077, midnight - 500, true), glo(0, midnight + 500, false), Msm7At(1077, midnight + 500, true)},
       {at(0, midnight - 500, "G:1 "), at(0, midnight + 500, "R:1 G:1 ")}},
      {"across the end of the GPS week",
       {Msm7At(1077, 604799000, true), glo(3, 0, false), Msm7At(1077, 0, true)},
       {at(0, 604799000, "G:1 "), at(0, 0, "R:1 G:1 ")}},
      {"GLONASS alone keeps its day of week",
       {glo(0, thu, true), glo(7, thu + 1000, true), glo(2, thu + 2000, true)},
       {at(0, 45000000, "R:1 "), at(0, 45001000, "R:1 "), at(0, 2 * kDay + 45002000, "R:1 ")}},
  };
  // In the last case no other system gives the time, so the days written in the messages count:
  // day 0 and the unknown day 7 both yield 45000000 ms plus the seconds passed, and day 2 adds two
  // whole days. In the week-end case day 3 is ignored and the time wraps to 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tap r;
    r.Feed(c.frames);
    EXPECT_EQ(r.closed, c.closed);
    EXPECT_EQ(r.msgs, Texts{});
  }
}

TEST(GnssSVEpochRtcmDecoder, EpochTimesOutsideTheWeekAreDecodeErrors) {
  using testing::GloEpochT;
  // The limits are tested from both sides: 604799999 is the last millisecond of a week and
  // 604800000 is refused. GLONASS has its own limit within the day, 86399999, and accepts 7 as its
  // day of week.
  const struct {
    uint16_t msgId;
    uint32_t epochT;
    bool valid;
  } cases[] = {
      {1127, 1073727824, false},  // a BeiDou week start written as 2^30 less 14 s
      {1077, 604800000, false},
      {1097, (1u << 30) - 1, false},
      {1087, GloEpochT(2, 86400000), false},
      {1077, 604799999, true},
      {1127, 0, true},
      {1087, GloEpochT(7, 86399999), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.msgId << " " << c.epochT);
    Tap r;
    std::vector<std::pair<uint16_t, std::string>> errs;
    r.dec->OnRtcmDecodeErr = [&](uint16_t id, const corekit::Error& err) { errs.emplace_back(id, err.Error()); };
    r.Feed({Msm7At(c.msgId, c.epochT, true)});
    // The frame carries an end flag, so a valid one closes an epoch at once, while a refused one
    // must not open any.
    EXPECT_EQ(r.closed.size(), c.valid ? 1u : 0u);
    if (c.valid) {
      EXPECT_TRUE(errs.empty());
    } else {
      EXPECT_EQ(errs, (std::vector<std::pair<uint16_t, std::string>>{
                          {c.msgId, corekit::Sprintf("epoch time %d out of range", c.epochT)}}));
    }
  }
}

TEST(GnssSVEpochRtcmDecoder, InputDoneReleasesFramesHeldBehindAStrayPreamble) {
  Tap r;
  // The stray bytes look like a frame header announcing 0x3E8 = 1000 payload bytes. The two frames
  // behind them are shorter than that, so they are held back as its payload.
  r.Feed({Msm7At(1077, kT, false), "\xD3\x03\xE8", Msm7At(1097, kT, false), Msm7At(1117, kT, false)});
  EXPECT_EQ(r.closed, Texts{});
  // The end of input gives up the false frame and releases the two real ones, which join the GPS
  // message in one epoch before it is closed with reason 1.
  r.dec->InputDone();
  EXPECT_EQ(r.closed, Texts{corekit::Sprintf("1@%d E:1 J:1 G:1 ", kT)});
}

// Records the text of every log call with its kind.
class CaptureLogger : public utils::ILogger {
 public:
  void Close() override {}
  void Log(const utils::LogCall& call) override {
    // The kind is put in front so that the test can tell a debug format call from the other kinds.
    lines.push_back(corekit::Sprintf("%d:", static_cast<int>(call.kind)) + corekit::Vsprintf(call.format, call.args));
  }
  Texts lines;
};

TEST(GnssSVEpochRtcmDecoder, DiagnosticsGoToTheDebugLogWithoutAHook) {
  testing::BitWriter w;
  w.Put(1077, 12);
  w.Put(0, 4);
  std::string bad = Other(1005);
  // Flips one bit in the last CRC byte, so the frame keeps its length but fails the check.
  bad.back() = static_cast<char>(bad.back() ^ 1);
  auto logger = std::make_shared<CaptureLogger>();
  utils::SetLogger(logger);
  auto dec = NewGnssSVEpochRtcmDecoder();
  dec->InputBuf(testing::Frame(w.Bytes()));
  dec->InputBuf(bad);
  // The logger is shared by the whole process. It is put back before the assertions, since a
  // failing ASSERT leaves the test at once and later tests would go on writing into the captured
  // one.
  utils::SetLogger(std::make_shared<utils::DefaultLogger>());
  const std::string debugf = corekit::Sprintf("%d:", static_cast<int>(utils::LogCallKind::kDebugf));
  ASSERT_EQ(logger->lines.size(), 2u);
  EXPECT_EQ(logger->lines[0], debugf + "[1077]BUF小于169 bits");
  // rfind from position 0 compared with 0 tests for a prefix; the text goes on after the part
  // compared here.
  EXPECT_EQ(logger->lines[1].rfind(debugf + "[SVDec]CRC校验失败, rtcmBuf:", 0), 0u) << logger->lines[1];
}

TEST(GnssSVEpochRtcmDecoder, FrameErrorRouting) {
  std::string bad = Other(1005);
  bad.back() = static_cast<char>(bad.back() ^ 1);
  const corekit::Error tooLong = corekit::NewError("too long");
  const struct {
    const char* name;
    int64_t code;
    bool hooks;
    Texts crc, bug, msgs;
  } cases[] = {
      {"CRC to its hook", gnss::RtcmErrCrc, true, {"crc"}, {}, {}},
      {"length limit to its hook", gnss::RtcmErrLength, true, {}, {"too long"}, {}},
      {"CRC without hook", gnss::RtcmErrCrc, false, {}, {}, {"crc"}},
      {"length limit without hook", gnss::RtcmErrLength, false, {}, {}, {"too long"}},
      {"other codes", -1, true, {}, {}, {}},
      {"other codes without hooks", 0, false, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tap r;
    Texts crc, bug;
    std::string crcFrame;
    if (c.hooks) {
      r.dec->OnRtcmCrcFail = [&](std::string_view frame, const corekit::Error& err) {
        crcFrame = std::string(frame);
        // Shortens the long message to a fixed word for the table, but passes an unexpected text
        // through so that it shows in the failure.
        crc.push_back(err.Error().rfind("[SVDec]CRC校验失败", 0) == 0 ? "crc" : err.Error());
      };
      r.dec->OnRtcmDecodeBug = [&](std::string_view, const corekit::Error& err) { bug.push_back(err.Error()); };
    }
    if (c.code == RtcmErrCrc) {
      // The CRC case runs through real bytes, because it also checks the frame that reaches the
      // hook. The other codes are put straight into the frame decoder's error hook, which must
      // answer true for each of them.
      r.dec->InputBuf(bad);
    } else {
      EXPECT_TRUE(r.dec->RtcmRaw().OnErr(c.code, tooLong));
    }
    for (std::string& m : r.msgs) {
      if (m.rfind("[SVDec]CRC校验失败", 0) == 0) m = "crc";
    }
    EXPECT_EQ(crc, c.crc);
    EXPECT_EQ(bug, c.bug);
    EXPECT_EQ(r.msgs, c.msgs);
    if (!c.crc.empty()) {
      // The hook gets the whole rejected frame, with the flipped bit still in it.
      EXPECT_EQ(crcFrame, bad);
    }
  }
}

}  // namespace
}  // namespace gnss
