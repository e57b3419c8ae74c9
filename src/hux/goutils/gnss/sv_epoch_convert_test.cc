/*
 * Checks the conversion from observation epochs to raw MSM epochs at three levels. The satellite
 * tests build one satellite by hand, convert it and compare the rough and fine values, signal ids,
 * lock times and loss-of-lock flags with numbers worked out from the same constants. The epoch
 * tests check which systems and satellites are taken over and where failures go. The last test
 * sends a recorded station stream through decoder, conversion, MSM7 packer and decoder again, and
 * compares both sets of epochs.
 */
#include "hux/goutils/gnss/sv_epoch_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "hux/goutils/gnss/epoch_packer.h"
#include "hux/goutils/gnss/msm_values.h"
#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/signal_tables.h"
#include "hux/goutils/gnss/station_capture_testing.h"
#include "hux/goutils/gnss/sv_epoch_rtcm_decoder.h"
#include "hux/goutils/gnss/sv_epoch_testing.h"

namespace gnss {
namespace {

constexpr double kL1 = 1575.42e6, kL2 = 1227.6e6;
// This is about 72530.84 rough units of 292.766 m. It rounds to 72531 units, which leaves a fine
// range of about -48.1 m.
constexpr double kPs = 21234567.891;  // a GPS pseudorange, m

double Wl(double f) { return SpeedOfLight / f; }

// A GPS satellite with L1 C/A (slot 1) and L2C (slot 11).
GnssSVObs GpsSat(uint16_t id = 12) {
  // EditSlotAt and SlotAt count from 0, so slot 1 is index 0 and slot 11 is index 10.
  GnssSVObs s;
  s.NaviSys = NaviSysGPS;
  s.Satid = id;
  s.EditSlotAt(0).PsV = kPs;
  s.EditSlotAt(0).PhV = kPs / Wl(kL1) + 0.25;
  s.EditSlotAt(10).PsV = kPs + 3.5;
  s.EditSlotAt(10).PhV = (kPs + 1.5) / Wl(kL2);
  s.EditSlotAt(0).Cnr = 47.25f;
  s.EditSlotAt(10).Cnr = 41;
  s.EditSlotAt(0).LkT = s.EditSlotAt(10).LkT = 1000;
  s.EditSlotAt(0).HalfAmb = 1;
  return s;
}

TEST(GnssSVObs2RtcmRawObsSatEx, RoughRangeFromFirstPseudorange) {
  GnssSVObs s = GpsSat();
  RtcmRawObsSat r;
  r.MsmType = 4;
  ASSERT_FALSE(GnssSVObs2RtcmRawObsSatEx(s, r, {}));
  // The nearest whole 1/1024 ms of light, and the fine values around it.
  const double units = r.RoughRR / RoughRangeUnit;
  EXPECT_DOUBLE_EQ(units, std::round(units));
  EXPECT_LE(std::fabs(kPs - r.RoughRR), RoughRangeUnit / 2);
  EXPECT_DOUBLE_EQ(r.RoughRR, CalcuRoughRR_V1(kPs));
  EXPECT_EQ(r.Satid, 12);
  EXPECT_DOUBLE_EQ(r.PsRngV[1], kPs - r.RoughRR);  // id 2: L1 C/A
  EXPECT_DOUBLE_EQ(r.PsRngV[7], kPs + 3.5 - r.RoughRR);  // id 8: L2C
  EXPECT_NEAR(r.PhRngV[1], s.SlotAt(0).PhV * Wl(kL1) - r.RoughRR, 1e-6);
  EXPECT_NEAR(r.PhRngV[7], s.SlotAt(10).PhV * Wl(kL2) - r.RoughRR, 1e-6);
  EXPECT_FLOAT_EQ(r.Cnr[1], 47.25f);
  // 1000 ms lies in the DF402 step from 512 to 1023 ms, which is indicator 5.
  EXPECT_EQ(r.LkTV[1], 5);
  EXPECT_EQ(r.HalfAmb[1], 0);  // not carried
  EXPECT_EQ(r.ExtractSigs(), (std::vector<uint8_t>{2, 8}));

  // A given rough range is kept; a pseudorange too far from it is none.
  GnssSVObs far = GpsSat();
  // 72520 units in all, about 10.8 units or 3.2 km short of kPs, which is more than a fine range
  // can hold.
  far.RoughR = 20 * RoughRangeUnit + 72500 * RoughRangeUnit;
  RtcmRawObsSat r2;
  ASSERT_FALSE(GnssSVObs2RtcmRawObsSatEx(far, r2, {}));
  EXPECT_DOUBLE_EQ(r2.RoughRR, far.RoughR);
  EXPECT_EQ(r2.PsRngV[1], NoPsRng);
}

// The phase alone makes the slot carry data, so the failure comes from the missing range. It is
// returned before the signal loop, where Satid would be set, hence the 0 below.
TEST(GnssSVObs2RtcmRawObsSatEx, NoRoughRangeFails) {
  GnssSVObs s;
  s.NaviSys = NaviSysGPS;
  s.Satid = 4;
  s.EditSlotAt(0).PhV = 1.1e8;  // a phase without pseudorange
  RtcmRawObsSat r;
  const corekit::Error err = GnssSVObs2RtcmRawObsSatEx(s, r, {});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Error(), "计算粗略范围值异常");
  EXPECT_EQ(r.Satid, 0);
  EXPECT_TRUE(r.ExtractSigs().empty());
}

TEST(GnssSVObs2RtcmRawObsSatEx, RoughRateFromFirstDoppler) {
  GnssSVObs s = GpsSat();
  // On L1 2628 Hz is about 500.092 m/s and on L2 2048 Hz is about 500.143 m/s. The first gives the
  // rough rate 500, and the fine rates become 918 and 1425 steps of 0.0001 m/s.
  s.EditSlotAt(0).Doppler = 2628;
  s.EditSlotAt(10).Doppler = 2048;
  const double rate1 = 2628 * Wl(kL1), rate2 = 2048 * Wl(kL2);
  RtcmRawObsSat r;
  ASSERT_FALSE(GnssSVObs2RtcmRawObsSatEx(s, r, {}));
  EXPECT_EQ(r.BitFlag & 1, 1);
  EXPECT_EQ(r.RoughPRR, std::lround(rate1));
  EXPECT_EQ(r.PhaRR[1], std::lround((rate1 - r.RoughPRR) / 0.0001));
  EXPECT_EQ(r.PhaRR[7], std::lround((rate2 - r.RoughPRR) / 0.0001));

  // The satellite's own rough rate comes first; a record already set
  // keeps its rate.
  s.RoughPRR = static_cast<int16_t>(std::lround(rate1) - 1);
  RtcmRawObsSat own;
  ASSERT_FALSE(GnssSVObs2RtcmRawObsSatEx(s, own, {}));
  EXPECT_EQ(own.RoughPRR, s.RoughPRR);
  // About 500.092 m/s against a rough 499 gives 10918 steps, still inside the signed 15-bit field.
  EXPECT_EQ(own.PhaRR[1], std::lround((rate1 - s.RoughPRR) / 0.0001));
  RtcmRawObsSat set;
  set.RoughPRR = 501;
  // Bit 0 marks the rough rate as set. The value alone would not do, since the conversion looks at
  // the flag and not at RoughPRR.
  set.BitFlag = 1;
  ASSERT_FALSE(GnssSVObs2RtcmRawObsSatEx(s, set, {}));
  EXPECT_EQ(set.RoughPRR, 501);

  // A rate the 15-bit field cannot carry relative to the rough rate, as
  // for a signal without Doppler beside one with, is stored as none.
  GnssSVObs one = GpsSat();
  one.EditSlotAt(0).Doppler = 2628;
  RtcmRawObsSat r3;
  ASSERT_FALSE(GnssSVObs2RtcmRawObsSatEx(one, r3, {}));
  // The second signal has rate 0, so its fine rate would be about -500 m/s, while the field ends
  // near 1.6 m/s.
  EXPECT_EQ(r3.PhaRR[7], InvalidDF404);
}

TEST(GnssSVObs2RtcmRawObsSatEx, SignalIdsLockTimeAndWavelength) {
  // Takes the slot number counted from 1, hence the - 1 at each access.
  const auto bds = [](uint8_t slot) {
    GnssSVObs s;
    s.NaviSys = NaviSysBDS;
    s.Satid = 30;
    s.EditSlotAt(slot - 1).PsV = kPs;
    s.EditSlotAt(slot - 1).PhV = 1.1e8;
    return s;
  };
  // Pairs with the same satellite and a different hook show where the hook overrides the table:
  // BeiDou slot 10 is id 22 by the table and 23 by the hook. The GPS 1S pair gives 30 both ways.
  const struct {
    const char* name;
    GnssSVObs sat;
    Func_SigConvert hook;
    uint8_t id;
  } cases[] = {
      {"BeiDou 5D by the table", bds(10), nullptr, 22},
      {"BeiDou 5D by the hook", bds(10), OnSingalConvert2RtcmQx, 23},
      {"BeiDou 1X by the hook", bds(31), OnSingalConvert2RtcmQx, 31},
      {"BeiDou 7D by the hook", bds(13), OnSingalConvert2RtcmQx, 25},
      {"GPS 1S by the table", [] { GnssSVObs s = GpsSat(); s.EmptySig(1), s.EmptySig(11), s.EditSlotAt(1).PsV = kPs; return s; }(),
       nullptr, 30},
      {"GPS 1S with the hook", [] { GnssSVObs s = GpsSat(); s.EmptySig(1), s.EmptySig(11), s.EditSlotAt(1).PsV = kPs; return s; }(),
       OnSingalConvert2RtcmQx, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, because the conversion takes the satellite by non-const reference and c is const.
    GnssSVObs s = c.sat;
    RtcmRawObsSat r;
    ASSERT_FALSE(GnssSVObs2RtcmRawObsSatEx(s, r, {c.hook, nullptr, nullptr}));
    EXPECT_EQ(r.ExtractSigs(), std::vector<uint8_t>{c.id});
  }

  // A slot without an MSM id is skipped.
  GnssSVObs odd = GpsSat();
  odd.EditSlotAt(6).PsV = kPs;  // slot 7 "1Y"
  RtcmRawObsSat r;
  ASSERT_FALSE(GnssSVObs2RtcmRawObsSatEx(odd, r, {}));
  EXPECT_EQ(r.ExtractSigs(), (std::vector<uint8_t>{2, 8}));

  // Two slots onto one id: the later slot wins.
  GnssSVObs two = bds(10);
  // Index 10 is slot 11. The conversion walks the slots upwards, so this one is written to id 23
  // after slot 10 and its pseudorange, 7 m longer, is the one left in element 22.
  two.EditSlotAt(10).PsV = kPs + 7;
  two.EditSlotAt(10).PhV = 1.2e8;
  RtcmRawObsSat both;
  ASSERT_FALSE(GnssSVObs2RtcmRawObsSatEx(two, both, {OnSingalConvert2RtcmQx, nullptr, nullptr}));
  EXPECT_EQ(both.ExtractSigs(), std::vector<uint8_t>{23});
  EXPECT_DOUBLE_EQ(both.PsRngV[22], kPs + 7 - both.RoughRR);

  // Lock-time indicator by MSM type.
  for (uint8_t type : {4, 5, 7}) {
    SCOPED_TRACE(type);
    GnssSVObs s = GpsSat();
    RtcmRawObsSat lk;
    lk.MsmType = type;
    ASSERT_FALSE(GnssSVObs2RtcmRawObsSatEx(s, lk, {}));
    // Type 5 shares the DF402 indicator with type 4; the finer DF407 one is used for 7 alone.
    EXPECT_EQ(lk.LkTV[1], type == 7 ? LockTime2IndicatorMsm7(1000) : 5);
  }

  // The wavelength hook rules the phase and the rate; 0 leaves the
  // carrier's.
  for (double wl : {0.0, 0.25}) {
    SCOPED_TRACE(wl);
    GnssSVObs s = GpsSat();
    s.EditSlotAt(0).Doppler = 2000;
    RtcmRawObsSat w;
    SvConvertVars vars;
    // The hook is asked with the MSM id, not the slot, so L1 C/A arrives as 2. For the other
    // signal it answers 0, which selects the built-in wavelength.
    vars.OnWlGetFunc = [&](uint8_t sys, uint8_t prn, uint8_t id) {
      EXPECT_EQ(sys, NaviSysGPS);
      EXPECT_EQ(prn, 12);
      return id == 2 ? wl : 0.0;
    };
    ASSERT_FALSE(GnssSVObs2RtcmRawObsSatEx(s, w, vars));
    // With 0.25 m the 2000 Hz Doppler gives a rough rate of 500 m/s; with the L1 carrier's
    // wavelength it gives 381.
    const double used = wl != 0 ? wl : Wl(kL1);
    EXPECT_NEAR(w.PhRngV[1], s.SlotAt(0).PhV * used - w.RoughRR, 1e-6);
    EXPECT_EQ(w.RoughPRR, std::lround(2000 * used));
  }
}

// Both conversions share vars, which carries the phase offset from one epoch to the next. The raw
// records are new each time, so the unchanged offset can come from nowhere else.
TEST(GnssSVObs2RtcmRawObsSatEx, PhaseContinuity) {
  RtcmObsVars vars;
  const SvConvertVars cv{nullptr, &vars, nullptr};
  // A carrier phase with an ambiguity far from the pseudorange.
  const double ph = (kPs + 5000.3) / Wl(kL1);
  GnssSVObs s = GpsSat();
  s.EditSlotAt(0).PhV = ph;
  RtcmRawObsSat r;
  ASSERT_FALSE(GnssSVObs2RtcmRawObsSatEx(s, r, cv));
  // The first phase picks a whole-cycle offset and marks the loss of lock,
  // in the raw record and in the epoch's satellite.
  EXPECT_EQ(s.SlotAt(0).LLI, 1);
  EXPECT_EQ(r.LLI[1], 1);
  // The offset is kept in metres per system, satellite and MSM id. Dividing it by the wavelength
  // must give a whole number of cycles, or the phase would lose its fraction.
  const double offset = vars.GetCp(NaviSysGPS, 12, 2);
  EXPECT_DOUBLE_EQ(offset / Wl(kL1), std::round(offset / Wl(kL1)));
  EXPECT_NEAR(r.PhRngV[1], s.SlotAt(0).PhV * Wl(kL1) - r.RoughRR - offset, 1e-6);
  EXPECT_LT(std::fabs(r.PhRngV[1]), Wl(kL1));

  // The next epoch, the phase 30 m on: same offset, no loss of lock.
  GnssSVObs next = GpsSat();
  // The pseudorange stays the same and only the phase moves, so the fine phase grows by 30 m and
  // still fits without a new offset.
  next.EditSlotAt(0).PhV = ph + 30 / Wl(kL1);
  RtcmRawObsSat r2;
  ASSERT_FALSE(GnssSVObs2RtcmRawObsSatEx(next, r2, cv));
  EXPECT_EQ(next.SlotAt(0).LLI, 0);
  EXPECT_EQ(r2.LLI[1], 0);
  EXPECT_DOUBLE_EQ(vars.GetCp(NaviSysGPS, 12, 2), offset);
  EXPECT_NEAR(r2.PhRngV[1], next.SlotAt(0).PhV * Wl(kL1) - r2.RoughRR - offset, 1e-6);
}

// Satellite 63 is the highest one accepted and 64 is passed over without an error. Satellites 7
// and 9 have a phase but no range, so they give the two errors, and the second one proves that the
// walk goes on after a failure. NaviSysW lies outside the systems walked.
TEST(GnssSvEpoch2RtcmEpoch, SystemsSatellitesAndErrors) {
  GnssSVEpoch e;
  e.TOW = 345600000;
  e.StaID = 2001;
  PutSignal(e, NaviSysGPS, 63, 1, {.ps = kPs, .ph = 1.1e8});
  PutSignal(e, NaviSysGPS, 64, 1, {.ps = kPs, .ph = 1.1e8});
  PutSignal(e, NaviSysGPS, 7, 1, {.ps = 0, .ph = 1.1e8});  // no rough range
  PutSignal(e, NaviSysGPS, 9, 1, {.ps = 0, .ph = 1.2e8});  // no rough range
  PutSignal(e, NaviSysBDS, 3, 10, {.ps = kPs, .ph = 1.1e8, .lkt = 2000});
  PutSignal(e, NaviSysW, 1, 1, {.ps = kPs, .ph = 1.1e8});
  RtcmRawObsEpoch raw;
  raw.MsmType = 7;
  std::vector<std::string> errs;
  GnssSvEpoch2RtcmEpoch(e, raw, nullptr, OnSingalConvert2RtcmQx,
                        [&](const corekit::Error& err) { errs.push_back(err.Error()); });
  EXPECT_EQ(raw.TOW, 345600000u);
  EXPECT_EQ(errs, (std::vector<std::string>{"计算粗略范围值异常", "计算粗略范围值异常"}));

  const RtcmRawMsmObs* gps = raw.GetObs(NaviSysGPS);
  ASSERT_NE(gps, nullptr);
  EXPECT_EQ(gps->Header.NaviSys, NaviSysGPS);
  EXPECT_EQ(gps->Header.TOW, 345600000u);
  EXPECT_EQ(gps->Header.StaID, 2001);
  // Satellites 7 and 9 were given a record before their conversion failed, yet without signals
  // they are not listed.
  EXPECT_EQ(gps->ExtractSats(), std::vector<uint8_t>{63});
  EXPECT_EQ(gps->GetSatObs(63)->MsmType, 7);
  EXPECT_EQ(gps->GetSatObs(64), nullptr);
  const RtcmRawMsmObs* bds = raw.GetObs(NaviSysBDS);
  ASSERT_NE(bds, nullptr);
  EXPECT_EQ(bds->Header.NaviSys, NaviSysBDS);
  EXPECT_EQ(bds->GetSatObs(3)->ExtractSigs(), std::vector<uint8_t>{23});
  EXPECT_EQ(bds->GetSatObs(3)->LkTV[22], LockTime2IndicatorMsm7(2000));
  for (uint8_t sys : {NaviSysNone, NaviSysGLO, NaviSysGAL, NaviSysQZS, NaviSysSBS}) {
    EXPECT_EQ(raw.GetObs(sys), nullptr) << int(sys);
  }

  // Without an error hook the failures are dropped.
  RtcmRawObsEpoch quiet;
  // Without a signal hook the table applies, so BeiDou slot 10 turns into id 22 here instead of
  // 23.
  GnssSvEpoch2RtcmEpoch(e, quiet, nullptr, nullptr, nullptr);
  EXPECT_EQ(quiet.GetObs(NaviSysGPS)->ExtractSats(), std::vector<uint8_t>{63});
  EXPECT_EQ(quiet.GetObs(NaviSysBDS)->GetSatObs(3)->ExtractSigs(), std::vector<uint8_t>{22});
}

TEST(GnssSvEpoch2RtcmEpoch, SetsOfAbsentSystemsStayUntilCleaned) {
  GnssSVEpoch first;
  PutSignal(first, NaviSysGPS, 5, 1, {.ps = kPs, .ph = 1.1e8});
  PutSignal(first, NaviSysGAL, 11, 3, {.ps = kPs, .ph = 1.1e8});
  GnssSVEpoch second;
  second.TOW = 1000;
  PutSignal(second, NaviSysGPS, 6, 1, {.ps = kPs, .ph = 1.1e8});
  RtcmRawObsEpoch raw;
  GnssSvEpoch2RtcmEpoch(first, raw, nullptr, nullptr, nullptr);
  // Kept to show after the second conversion that the Galileo set is the same object and not a new
  // one with equal contents.
  const RtcmRawMsmObs* gal = raw.GetObs(NaviSysGAL);
  GnssSvEpoch2RtcmEpoch(second, raw, nullptr, nullptr, nullptr);
  EXPECT_EQ(raw.GetObs(NaviSysGPS)->ExtractSats(), std::vector<uint8_t>{6});
  EXPECT_EQ(raw.GetObs(NaviSysGAL), gal);
  EXPECT_EQ(gal->ExtractSats(), std::vector<uint8_t>{11});
  // The time of the first epoch, which was left at 0; the second epoch's 1000 must not reach this
  // set.
  EXPECT_EQ(gal->Header.TOW, 0u);
  raw.Clean();
  EXPECT_EQ(raw.NextObs(0), nullptr);
}

// The epochs of a byte stream, each its own object.
std::vector<std::shared_ptr<GnssSVEpoch>> DecodeEpochs(std::string_view bytes) {
  std::vector<std::shared_ptr<GnssSVEpoch>> out;
  auto dec = NewGnssSVEpochRtcmDecoder();
  // With one reused epoch object all the stored pointers would lead to the same, last epoch.
  dec->EpochNewFlag = 1;
  dec->OnEpochFunc = [&](const std::shared_ptr<GnssSVEpoch>& e, int) { out.push_back(e); };
  dec->InputBuf(bytes);
  // Closes an epoch that the stream leaves without its end flag.
  dec->InputDone();
  return out;
}

TEST(GnssSvEpoch2RtcmEpoch, StationCaptureThroughMsm7) {
  const std::string capture = testing::ReadStationCapture();
  ASSERT_FALSE(capture.empty());
  const auto epochs = DecodeEpochs(capture);
  ASSERT_EQ(epochs.size(), 20u);
  std::string again;
  RtcmRawObsEpoch raw;
  const EncodeVars opts;
  int errs = 0;
  for (const auto& e : epochs) {
    raw.MsmType = 7;
    GnssSvEpoch2RtcmEpoch(*e, raw, nullptr, nullptr, [&](const corekit::Error&) { ++errs; });
    RtcmRawEpochEncodRtcmMsm7(raw, opts, nullptr, [&](uint16_t, std::string f) { again += f; });
    // Sets of systems missing from the next epoch stay in raw. Without this call an earlier BeiDou
    // set, for example, would be packed again with an epoch that has no BeiDou satellites.
    raw.Clean();
  }
  EXPECT_EQ(errs, 0);
  const auto back = DecodeEpochs(again);
  ASSERT_EQ(back.size(), epochs.size());
  int compared = 0;
  for (size_t i = 0; i < epochs.size(); ++i) {
    const GnssSVEpoch& a = *epochs[i];
    const GnssSVEpoch& b = *back[i];
    SCOPED_TRACE(a.TOW);
    EXPECT_EQ(b.TOW, a.TOW);
    EXPECT_EQ(b.StaID, a.StaID);
    EXPECT_EQ(b.StatSatNum(), a.StatSatNum());
    // The first check covers a satellite lost on the way. Calls without a signal carry a null ls
    // and end there, before rs is read.
    a.CompareFunc(b, [&](const GnssSVObs& l, const GnssSVObs* r, GnssSVSignal* ls, GnssSVSignal* rs) {
      EXPECT_NE(r, nullptr) << l.GetPrnCode();
      if (ls == nullptr) return true;
      SCOPED_TRACE(l.GetPrnCode() + " " + ls->GetSignalCode());
      // Within the MSM7 field resolutions: 2^-29 ms, 2^-31 ms, 0.0001 m/s.
      EXPECT_NEAR(rs->PsV, ls->PsV, 0.001);
      // PhV is in cycles: half a phase step of 2^-31 ms is about 0.00007 m, or 0.0004 cycles on
      // L1, so 0.001 leaves some room.
      EXPECT_NEAR(rs->PhV, ls->PhV, 0.001);
      EXPECT_NEAR(rs->Doppler, ls->Doppler, 0.001);
      EXPECT_NEAR(rs->Cnr, ls->Cnr, 1.0 / 32);
      EXPECT_EQ(rs->LkT, ls->LkT);
      ++compared;
      return true;
    });
  }
  // Guards against a comparison that passes because it met hardly any signals.
  EXPECT_GT(compared, 1000);
}

}  // namespace
}  // namespace gnss
