/*
 * Builds observation sets by hand or from YObs satellites and checks how they are packed, masked,
 * deleted, merged and converted. Record arrays are indexed by signal id minus 1, so slot 1 is
 * signal 2, while accessors such as GetPsPng take the id itself. The pool test works on the
 * process-wide record pool, so it compares idle counts with a starting value. The epoch tests go
 * from YObs input through the per-system sets, and the last one also through an encoded and
 * decoded MSM7 frame.
 */
#include "hux/goutils/gnss/raw_msm_obs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hux/goutils/gnss/log_capture_testing.h"
#include "hux/goutils/gnss/msm7.h"
#include "hux/goutils/gnss/msm_header.h"
#include "hux/goutils/gnss/msm_values.h"
#include "hux/goutils/gnss/obs_vars.h"
#include "hux/goutils/gnss/raw_obs_epoch.h"
#include "hux/goutils/gnss/raw_obs_pool.h"
#include "hux/goutils/gnss/signal_tables.h"
#include "hux/goutils/gnss/yobs_epoch.h"

namespace gnss {
namespace {

using testing::LogCapture;
using Ids = std::vector<uint8_t>;

// Satellites prns, each with the given signals present (by CNR).
void AddSats(RtcmRawMsmObs& set, const Ids& prns, const Ids& sigs) {
  set.Header.NaviSys = 5;
  for (uint8_t p : prns) {
    // The record is used without a null check, so prns must lie in 1 to 64. Satid must be set
    // here, because a slot with Satid 0 does not count as in the set.
    RtcmRawObsSat* r = set.CheckGetSatObs(p);
    r->Satid = p;
    for (uint8_t s : sigs) r->Cnr[s - 1] = 40;
  }
}

// Both ends are included, and last below first gives an empty list. The counter is an int, so a
// last of 255 would still end the loop.
Ids Range(int first, int last) {
  Ids out;
  for (int p = first; p <= last; ++p) out.push_back(static_cast<uint8_t>(p));
  return out;
}

TEST(RawMsmObs, PacksWithinSixtyFourCells) {
  RtcmRawMsmObs ten;
  AddSats(ten, Range(1, 10), {2, 3, 4, 5, 6});
  MsmPack p = ten.ExtractMsmPack(1, 0, 0, {}, {});
  // 10 satellites x 5 signals = 50 cells, so all of them fit.
  EXPECT_EQ(p.Sats, Range(1, 10));
  EXPECT_EQ(p.SigN, 5);
  EXPECT_EQ(p.LastId, 10);

  RtcmRawMsmObs set;
  AddSats(set, Range(1, 14), {2, 3, 4, 5, 6});
  p = set.ExtractMsmPack(1, 0, 0, {}, {});
  EXPECT_EQ(p.Sats, Range(1, 12));  // 13 x 5 = 65
  // Packing resumes at the PRN after LastId, here 13, which is how a large set is spread over
  // several messages.
  p = set.ExtractMsmPack(p.LastId + 1, 0, 0, {}, {});
  EXPECT_EQ(p.Sats, Range(13, 14));
  p = set.ExtractMsmPack(15, 0, 0, {}, {});
  EXPECT_TRUE(p.Sats.empty());
  EXPECT_EQ(p.LastId, 0);
  // Start 0 selects nothing; here it does not stand for PRN 1 as it does in DelSats.
  EXPECT_EQ(set.ExtractMsmPack(0, 0, 0, {}, {}).Sats.size(), 0u);
  // A max of 4 stops the choice long before the cell limit does; in the next check the end PRN 3
  // is itself included.
  EXPECT_EQ(set.ExtractMsmPack(1, 0, 4, {}, {}).Sats, Range(1, 4));
  EXPECT_EQ(set.ExtractMsmPack(1, 3, 0, {}, {}).Sats, Range(1, 3));
  EXPECT_EQ(set.GetEndPrn(), 12);
  EXPECT_EQ(RtcmRawMsmObs().GetEndPrn(), 0);

  // Fixed signals count in the limit even when no satellite has them.
  const Ids fixed{20, 21, 22};
  p = set.ExtractMsmPack(1, 0, 0, {}, fixed);
  // 5 present signals and 3 fixed ones make 8, and 8 satellites x 8 signals fill the 64 cells
  // exactly.
  EXPECT_EQ(p.SigN, 8);
  EXPECT_EQ(p.Sats, Range(1, 8));
  EXPECT_EQ(p.SigMask & SigBit(21), SigBit(21));
  p = RtcmRawMsmObs().ExtractMsmPack(1, 0, 0, {}, fixed);
  // Without satellites SigN is 0 although SigMask still carries the fixed bits, so the two
  // disagree for an empty pack.
  EXPECT_EQ(p.SigN, 0);
  EXPECT_EQ(p.SigMask, SigBit(20) | SigBit(21) | SigBit(22));
}

TEST(RawMsmObs, WhiteListsAndFilters) {
  RtcmRawMsmObs set;
  AddSats(set, {3}, {9});
  AddSats(set, {5}, {2, 9});
  const Ids white{2};
  MsmPack p = set.ExtractMsmPack(1, 0, 0, white, {});
  EXPECT_EQ(p.Sats, (Ids{3, 5}));  // PRN 3 brings no signal but is taken
  EXPECT_EQ(p.SigMask, SigBit(2));
  // Unlike the white list above, the filter leaves out PRN 3, whose only signal 9 is refused.
  p = set.ExtractMsmPackEx(1, 0, 0, [](uint8_t, uint8_t sig) { return sig == 2; });
  EXPECT_EQ(p.Sats, Ids{5});
  // Only PRN 3 is in the mask, so signal 2 of PRN 5 does not show up.
  EXPECT_EQ(set.MakeSigMask(SatBit(3), 0xFFFFFFFF), SigBit(9));
  EXPECT_EQ(set.MakeSigMask(SatBit(3) | SatBit(5), SigBit(2)), SigBit(2));
}

TEST(RawMsmObs, CellMaskLayout) {
  RtcmRawMsmObs set;
  AddSats(set, {3}, {2});
  AddSats(set, {5}, {2, 15});
  EXPECT_EQ(set.ExtractSignMask(), SigBit(2) | SigBit(15));
  EXPECT_EQ(set.GetSatsN(), 2);
  // This is the size of the grid, 2 satellites x 2 signals, and not the 3 cells that hold data.
  EXPECT_EQ(set.GetCellN(), 4);
  auto [n, mask] = set.ExtractCellMask(SatBit(3) | SatBit(5), SigBit(2) | SigBit(15));
  EXPECT_EQ(n, 3);
  // Cells run satellite by satellite, signals in ascending order, with the first cell in the
  // highest used bit: PRN 3 gives 10 (signal 2 only), PRN 5 gives 11.
  EXPECT_EQ(mask, 0b1011u);
  // A mask satellite missing from the set still owns its positions.
  std::tie(n, mask) = set.ExtractCellMask(SatBit(1) | SatBit(5), SigBit(2) | SigBit(15));
  EXPECT_EQ(n, 2);
  EXPECT_EQ(mask, 0b0011u);
}

TEST(RawMsmObs, DeletingAndCounting) {
  RtcmRawMsmObs set;
  AddSats(set, {1, 16, 17, 40, 64}, {2});
  // End 0 reaches up to PRN 64, so 17, 40 and 64 go and 16 stays.
  set.DelSats(17, 0);
  EXPECT_EQ(set.ExtractSats(), (Ids{1, 16}));
  set.DelSats(0, 16);
  EXPECT_EQ(set.GetSatsN(), 0);
  AddSats(set, {1, 2, 3}, {2});
  set.DelSatsEx(Ids{0, 66, 2});
  EXPECT_EQ(set.ExtractSats(), (Ids{1, 3}));
  EXPECT_NE(set.GetSatObs(2), nullptr);  // cleared, still in its slot
  EXPECT_TRUE(set.ExistsObs(3));
  EXPECT_FALSE(set.ExistsObs(4));
  EXPECT_FALSE(set.ExistsObs(0));
  // A zero mask sets no restriction, and end 0 leaves the range open at the top.
  EXPECT_EQ(set.ExistsCount(0, 0, 1, 0), 2);
  EXPECT_EQ(set.ExistsCount(SatBit(3), 0, 1, 64), 1);
  EXPECT_EQ(set.ExistsCount(0, SigBit(9), 1, 64), 0);
  // Start 0 counts nothing, even with an open mask. The next check gives 0 because PRN 2 was
  // cleared, though its record is still in the slot.
  EXPECT_EQ(set.ExistsCount(0, 0, 0, 64), 0);
  EXPECT_EQ(set.ExistsCount(0, 0, 2, 2), 0);
}

TEST(RawMsmObs, MergeAndShift) {
  RtcmRawMsmObs set;
  set.Header.NaviSys = 5;
  RtcmRawObsSat* r = set.CheckGetSatObs(4);
  r->Satid = 4;
  // RoughRR has to be set before the next lines, which derive the pseudorange from it.
  r->RoughRR = 70000 * 292.766072265625;
  uint8_t lli = 0;
  r->SetPsPng(9, r->RoughRR + 10);
  r->SetPhPng(5, 9, 1.0e8, lli, nullptr, nullptr);
  r->Cnr[8] = 33;
  r->LkTV[8] = 7;
  // Signal 8 has no pseudorange, so it takes over ranges, CNR and lock indicator of signal 9, with
  // half a cycle added to the phase; the clear flag then empties signal 9.
  set.MergeSig(8, 9, true, 0.5);
  EXPECT_DOUBLE_EQ(r->GetPsPng(8), r->RoughRR + 10);
  EXPECT_NEAR(r->GetPhPng(5, 8), 1.0e8 + 0.5, 1e-6);
  EXPECT_EQ(r->Cnr[7], 33);
  EXPECT_EQ(r->LkTV[7], 7);
  EXPECT_FALSE(r->IsValidSignal(9));
  set.PhaseCheckShift(8, -2);
  // The shift adds to what the merge left: 0.5 - 2 = -1.5 cycles.
  EXPECT_NEAR(r->GetPhPng(5, 8), 1.0e8 - 1.5, 1e-6);
  EXPECT_EQ(set.SetLockTV(3), "");
  EXPECT_EQ(r->LkTV[7], 3);
}

TEST(RawMsmObs, CleanGivesRecordsBack) {
  // Stocks the pool with at least three idle records, so that the two taken below come out of it
  // and before - 2 cannot wrap below zero.
  for (int i = 0; i < 3; ++i) DefaultRtcmRawObsSatPool().Put(NewRtcmRawObsSat());
  const size_t before = DefaultRtcmRawObsSatPool().Idle();
  {
    RtcmRawMsmObs set;
    AddSats(set, {1, 2}, {2});
    EXPECT_EQ(DefaultRtcmRawObsSatPool().Idle(), before - 2);
    set.Clean();
    EXPECT_FALSE(set.IsValid());
    // Clean empties the slot itself, whereas DelSatsEx leaves a cleared record in it.
    EXPECT_EQ(set.GetSatObs(1), nullptr);
    EXPECT_EQ(DefaultRtcmRawObsSatPool().Idle(), before);
    RtcmRawObsSat* r = set.CheckGetSatObs(7);
    // A record taken from the pool must arrive empty: the two just given back had signal 2 at CNR
    // 40.
    EXPECT_EQ(r->Satid, 0);
    EXPECT_EQ(r->Cnr[1], 0);
    EXPECT_EQ(set.CheckGetSatObs(65), nullptr);
  }
  EXPECT_EQ(DefaultRtcmRawObsSatPool().Idle(), before);  // the set's destructor
}

TEST(RawObsHeader, ToAndFromTheMsmHeader) {
  RtcmRawMsmHeader m;
  m.NaviSys = 2;
  m.MsgID = 1087;
  m.StaID = 12;
  m.EncodeGloTime(1, 5000);
  m.IODS = 3;
  m.ClkSteering = 1;
  m.ExternalClk = 2;
  m.SmoothingType = 1;
  m.SmoothingInterval = 4;
  m.EpochEndFlag = false;
  RtcmRawObsHeader h;
  h.CopyInfoFrom(m);
  EXPECT_EQ(h.NaviSys, 2);
  // 86400000 + 5000 - 10782000 = 75623000 ms, the same value as in the Details text below.
  EXPECT_EQ(h.TOW, 86400000u + 5000 - 10782000);
  // The two flags have opposite senses: EpochEndFlag false becomes Endflag 1.
  EXPECT_EQ(h.Endflag, 1);
  EXPECT_EQ(h.Details(),
            "msgid:1087, staid:12, tow:75623000, IODS:3, Clock Steering/External Clock:1/2,"
            "Smoothing Type/Interval:1/4, endflag:1\r\n");
  RtcmRawMsmHeader back;
  back.SatMask = 7;
  back.EpochEndFlag = true;
  h.WriteInfo2MsmHeader(back);
  EXPECT_EQ(back.EpochT, m.EpochT);
  EXPECT_EQ(back.SmoothingInterval, 4);
  EXPECT_EQ(back.SatMask, 7u);  // masks and the end flag stay
  EXPECT_TRUE(back.EpochEndFlag);
  // The reference is a Monday and the GPS week began on Sunday 7 January; 75623 s into it is
  // 21:00:23 on that day.
  EXPECT_TRUE(h.GetGPSTime(corekit::Time::Date(2024, 1, 8, 0, 0, 0, 0, corekit::Zone::UTC()))
                  .Equal(corekit::Time::Date(2024, 1, 7, 21, 0, 23, 0, corekit::Zone::UTC())));
  h.Reset();
  EXPECT_EQ(h.MsgID, 0);
}

TEST(RawObsEpoch, SystemOrder) {
  RtcmRawObsEpoch e;
  // A new set has system 0 and the walks pass over it until NaviSys is filled in.
  e.CheckGetObs(5)->Header.NaviSys = 5;
  e.CheckGetObs(1)->Header.NaviSys = 1;
  e.CheckGetObs(2);  // empty: skipped
  EXPECT_EQ(e.CheckGetObs(7), nullptr);
  EXPECT_EQ(e.NextObs(0), e.GetObs(1));
  EXPECT_EQ(e.NextObs(1), e.GetObs(5));
  EXPECT_EQ(e.NextObs(5), nullptr);
  e.SortList = {5, 1, 3};
  EXPECT_EQ(e.NextObsBySortList(0), e.GetObs(5));
  // After 5 comes 1 because the list says so, not the code order. Code 3 has no set, so the step
  // after 1 ends the walk.
  EXPECT_EQ(e.NextObsBySortList(5), e.GetObs(1));
  EXPECT_EQ(e.NextObsBySortList(1), nullptr);
  EXPECT_EQ(e.NextObsBySortList(2), nullptr);
  // Code 9 is outside the slots and the set of code 2 has system 0, so both are passed over.
  e.SortList = {9, 2, 5};
  EXPECT_EQ(e.NextObsBySortList(0), e.GetObs(5));
  std::vector<int> seen;
  e.RangeObs([&](RtcmRawMsmObs& s) { seen.push_back(s.Header.NaviSys); });
  // RangeObs ignores SortList and goes by ascending code.
  EXPECT_EQ(seen, (std::vector<int>{1, 5}));
  e.DelNaviSys(1);
  EXPECT_EQ(e.NextObs(0), e.GetObs(5));
  e.Reset();
  EXPECT_EQ(e.NextObs(0), nullptr);
  // Reset keeps the set objects, so codes 1, 2 and 5 still print, each with the letter for system
  // 0.
  EXPECT_EQ(e.SatNumString(), "_:0; _:0; _:0; ");
}

// Metres per cycle. The PRN matters because GLONASS carriers differ from satellite to satellite.
double WaveLength(uint8_t sys, uint8_t sig, uint8_t prn) { return SpeedOfLight / GetSigFreq(sys, sig, prn); }

// GPS PRN 5: 1C with a phase, 2S 100 m above it without one, 5I out of
// the fine field's reach and a 1P phase without pseudorange.
constexpr double kPs = 22000123.4567;
GnssYObs Gps5() {
  GnssYObs o;
  o.NaviSys = 5;
  o.Satid = 5;
  o.PsRngV[1] = kPs;
  o.PhRngV[1] = kPs / WaveLength(5, 2, 5) + 0.25;
  o.Cnr[1] = 45.5f;
  o.LkT[1] = 600000;
  o.LLI[1] = 1;
  o.HalfAmb[1] = 1;
  o.PsRngV[14] = kPs + 100;
  o.Cnr[14] = 30;
  o.LkT[14] = 100;
  // The rough range rounds to 75146 units, about 76 m above 1C. That puts 2S 24 m away from it and
  // this signal 324 m away, past the 292 m limit.
  o.PsRngV[21] = kPs + 400;
  o.PhRngV[2] = 1.2e8;
  return o;
}

TEST(RawMsmObs, TakesAYObsSatellite) {
  GnssYObs o = Gps5();
  RtcmRawMsmObs set;
  ASSERT_FALSE(set.CopyFromYObs(o, nullptr));
  EXPECT_EQ(set.Header.NaviSys, 5);
  const RtcmRawObsSat* r = set.GetSatObs(5);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Satid, 5);
  EXPECT_EQ(r->MsmType, 4);
  EXPECT_EQ(r->RoughRR, CalcuRoughRR_V1(kPs));  // from the first pseudorange
  EXPECT_NEAR(r->GetPsPng(2), kPs, 1e-6);
  EXPECT_NEAR(r->GetPhPng(5, 2), o.PhRngV[1], 1e-6);
  EXPECT_EQ(r->Cnr[1], 45.5f);
  EXPECT_EQ(r->LkTV[1], 15);
  EXPECT_EQ(r->LLI[1], 1);
  EXPECT_EQ(r->HalfAmb[1], 0);  // not carried
  EXPECT_NEAR(r->GetPsPng(15), kPs + 100, 1e-6);
  EXPECT_EQ(r->PhRngV[14], NoPhRng);
  EXPECT_EQ(r->LkTV[14], 2);
  // Signal 22 is too far from the rough range and signal 3 has no pseudorange, so neither is
  // stored.
  EXPECT_EQ(r->ExtractSigs(), (std::vector<uint8_t>{2, 15}));

  // For MSM7 the extended lock-time indicator.
  RtcmRawMsmObs set7;
  ASSERT_FALSE(set7.CopyFromYObs(o, nullptr, 7));
  EXPECT_EQ(set7.GetSatObs(5)->MsmType, 7);
  EXPECT_EQ(set7.GetSatObs(5)->LkTV[1], LockTime2IndicatorMsm7(600000));
  EXPECT_EQ(set7.GetSatObs(5)->LkTV[14], LockTime2IndicatorMsm7(100));

  // A rough range of its own is kept: 2S is now too far from it.
  o.RoughR = 75145 * RoughRangeUnit;  // 1C 217 m above it
  RtcmRawMsmObs given;
  ASSERT_FALSE(given.CopyFromYObs(o, nullptr));
  EXPECT_EQ(given.GetSatObs(5)->RoughRR, o.RoughR);
  // 2S lies 217 + 100 = 317 m above the given rough range, beyond the 292 m limit.
  EXPECT_EQ(given.GetSatObs(5)->ExtractSigs(), std::vector<uint8_t>{2});

  // With whole-cycle offsets the satellite's loss-of-lock flag is written.
  GnssYObs far = Gps5();
  far.LLI[1] = 0;
  // A phase 5000 m above the pseudorange does not fit the fine field until whole cycles are taken
  // off it.
  far.PhRngV[1] = (kPs + 5000) / WaveLength(5, 2, 5);
  RtcmObsVars vars;
  RtcmRawMsmObs kept;
  ASSERT_FALSE(kept.CopyFromYObs(far, &vars));
  // The flag goes back into the input satellite as well as into the record, so the conversion
  // changes its argument.
  EXPECT_EQ(far.LLI[1], 1);
  EXPECT_EQ(kept.GetSatObs(5)->LLI[1], 1);
  EXPECT_LE(std::fabs(kept.GetSatObs(5)->PhRngV[1]), WaveLength(5, 2, 5));
  EXPECT_NE(vars.GetCp(5, 5, 2), 0);

  GnssYObs none = Gps5();
  none.Satid = 0;
  RtcmRawMsmObs untouched;
  // A missing PRN is no error, and the set does not even take over the system.
  EXPECT_FALSE(untouched.CopyFromYObs(none, nullptr));
  EXPECT_FALSE(untouched.IsValid());
  EXPECT_EQ(untouched.GetSatObs(5), nullptr);
}

TEST(RawMsmObs, YObsSatelliteWithoutRoughRange) {
  struct Row {
    const char* name;
    double ps, ph;
    std::string err;
  };
  const Row rows[] = {
      {"phase only", 0, 1.2e8, "计算粗略范围值异常, 伪距列表:[1C:0.0000]"},
      {"pseudorange below half a unit", 146, 0, "计算粗略范围值异常, 伪距列表:[1C:146.0000]"},
  };
  // 146 m is just under half of the 292.77 m unit, so it rounds to a rough range of 0, the same
  // failure as having no pseudorange.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    GnssYObs o;
    o.NaviSys = 5;
    o.Satid = 9;
    o.PsRngV[1] = r.ps;
    o.PhRngV[1] = r.ph;
    RtcmRawMsmObs set;
    corekit::Error err = set.CopyFromYObs(o, nullptr);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Error(), r.err);
    EXPECT_FALSE(set.GetSatObs(9)->IsValidSignal(2));
    // The slot already holds a record after the failure, but its Satid is not set, so the
    // satellite is not in the set.
    EXPECT_EQ(set.InSet(9), nullptr);
  }
}

TEST(RawObsEpoch, TakesAYObsEpochAndLogsBadSatellites) {
  GnssYObsEpoch y;
  y.TOW = 345600000;
  y.StaID = 21;
  GnssYObs* g = y.CheckGetRawObs(5, 5);
  g->CopyFrom(Gps5());
  y.CheckGetRawObs(5, 6);  // no signal: skipped
  GnssYObs* e = y.CheckGetRawObs(3, 11);
  e->PhRngV[1] = 1.3e8;
  GnssYObs* e12 = y.CheckGetRawObs(3, 12);
  e12->PsRngV[1] = 2.3e7;

  RtcmRawObsEpoch raw;
  raw.MsmType = 7;
  raw.CheckGetObs(5)->Header.StaID = 1;  // an emptied set is taken up
  RtcmRawMsmObs* gpsSet = raw.GetObs(5);
  // The capture has to exist before the conversion, which logs the warning checked below.
  LogCapture log;
  corekit::Error err = raw.CopyFromYObsEpoch(y, nullptr);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Error(), "计算粗略范围值异常, 伪距列表:[1C:0.0000]");
  EXPECT_EQ(log.lines, std::vector<std::string>{
                           "5:[E11][tow:345600000]数据异常:计算粗略范围值异常, 伪距列表:[1C:0.0000]"});
  EXPECT_EQ(raw.TOW, 345600000u);
  // The set already there is filled in place, so pointers to it stay good; its old station id 1 is
  // replaced by 21.
  ASSERT_EQ(raw.GetObs(5), gpsSet);
  for (uint8_t sys : {3, 5}) {
    const RtcmRawMsmObs* set = raw.GetObs(sys);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->Header.NaviSys, sys);
    EXPECT_EQ(set->Header.TOW, 345600000u);
    EXPECT_EQ(set->Header.StaID, 21);
  }
  EXPECT_EQ(raw.GetObs(5)->ExtractSats(), std::vector<uint8_t>{5});
  EXPECT_EQ(raw.GetObs(5)->GetSatObs(5)->LkTV[1], LockTime2IndicatorMsm7(600000));
  EXPECT_EQ(raw.GetObs(3)->ExtractSats(), std::vector<uint8_t>{12});
  EXPECT_EQ(raw.GetObs(1), nullptr);
  // Only AddObs counts sets; the YObs conversion leaves the count alone.
  EXPECT_EQ(raw.Count(), 0);
}

// The set as one MSM7 frame, decoded back into its cells.
std::vector<RtcmRawSatSigObs> ThroughMsm7(const RtcmRawMsmObs& set, uint16_t msgId, uint32_t* tow) {
  RtcmRawMsm7 m;
  set.Header.WriteInfo2MsmHeader(m.Header);
  // The epoch conversion fills only system, time and station id, so the message number is supplied
  // here.
  m.Header.MsgID = msgId;
  const MsmPack pack = set.ExtractMsmPack(1, 0, 0, {}, {});
  for (uint8_t p : pack.Sats) m.Header.SatMask |= SatBit(p);
  m.Header.SatN = static_cast<uint8_t>(pack.Sats.size());
  m.Header.SetSigMask(pack.SigMask);
  // The cell mask is computed from the satellite and signal masks, so both must be in the header
  // first, and all three before CopyFromObs picks the cells.
  std::tie(m.Header.CellN, m.Header.CellMask) = set.ExtractCellMask(m.Header.SatMask, m.Header.SignalMask);
  EXPECT_TRUE(m.CopyFromObs(set));
  utils::BytesBuilder b;
  m.EncodeMsm(b, 0);
  RtcmRawMsm7 d;
  EXPECT_FALSE(d.DecodeMsm(b.Bytes()));
  *tow = d.Header.GetTOW();
  std::vector<RtcmRawSatSigObs> cells;
  d.RangeObs([&](const RtcmRawSatSigObs& c) { cells.push_back(c); });
  return cells;
}

TEST(RawObsEpoch, YObsEpochSurvivesMsm7) {
  struct Sig {
    uint8_t sys, prn, sig;
    double ps, cycles;  // cycles above the pseudorange
    float cnr;
    int64_t lkt;
  };
  const Sig sigs[] = {
      {5, 5, 2, 22000123.4567, 0.25, 45.3f, 600000},  {5, 5, 15, 22000125.1, -1.5, 38.7f, 5000},
      {5, 12, 2, 24500001.75, 100.5, 41.0f, 64},     {2, 1, 2, 19100000.25, -3.125, 47.9f, 100},
      {2, 1, 8, 19100002.5, 7.75, 44.1f, 2000000},   {1, 30, 2, 36000000.125, 0, 39.5f, 30},
      {1, 30, 23, 36000002.875, 1000.25, 36.0f, 12000},
  };
  GnssYObsEpoch y;
  y.TOW = 345600000;
  y.StaID = 21;
  for (const Sig& s : sigs) {
    YObsSignal in;
    in.NaviSys = s.sys;
    in.SatId = s.prn;
    in.SigId = s.sig;
    in.PsV = s.ps;
    // Phase is in cycles: the pseudorange divided by the wavelength, plus the offset of the row.
    in.PhV = s.ps / WaveLength(s.sys, s.sig, s.prn) + s.cycles;
    in.Cnr = s.cnr;
    in.LkT = s.lkt;
    y.SetObsSignal(in);
  }
  // This satellite brings its own rough range; the others get theirs from their first pseudorange.
  y.SetRoughR(1, 30, CalcuRoughRR_V1(36000000.125));

  RtcmRawObsEpoch raw;
  raw.MsmType = 7;
  ASSERT_FALSE(raw.CopyFromYObsEpoch(y, nullptr));
  const struct {
    uint8_t sys;
    uint16_t msgId;
  } systems[] = {{1, 1127}, {2, 1087}, {5, 1077}};
  size_t checked = 0;
  for (const auto& sys : systems) {
    SCOPED_TRACE(sys.msgId);
    const RtcmRawMsmObs* set = raw.GetObs(sys.sys);
    ASSERT_NE(set, nullptr);
    uint32_t tow = 0;
    const std::vector<RtcmRawSatSigObs> cells = ThroughMsm7(*set, sys.msgId, &tow);
    // The GPS time of week must come back from all three systems, though their MSM headers carry
    // the epoch in different forms.
    EXPECT_EQ(tow, 345600000u);
    for (const RtcmRawSatSigObs& c : cells) {
      const Sig* want = nullptr;
      for (const Sig& s : sigs) {
        if (s.sys == sys.sys && s.prn == c.SatId && s.sig == c.SigId) want = &s;
      }
      // Catches a decoded cell that was never put in.
      ASSERT_NE(want, nullptr) << int(c.SatId) << "/" << int(c.SigId);
      SCOPED_TRACE(std::to_string(c.SatId) + "/" + std::to_string(c.SigId));
      const double wl = WaveLength(want->sys, want->sig, want->prn);
      EXPECT_NEAR(c.GetPsRng(), want->ps, Df405Unit / 2 + 1e-6);
      // The tolerance is half a field step in metres plus some slack, turned into cycles by the
      // wavelength.
      EXPECT_NEAR(c.GetPhRng(), want->ps / wl + want->cycles, (Df406Unit / 2 + 1e-6) / wl);
      EXPECT_NEAR(c.Cnr, want->cnr, 1.0 / 32);
      EXPECT_EQ(c.LktV, LockTime2IndicatorMsm7(want->lkt));
      // The indicator stands for a minimum lock time, so the decoded time may be shorter than the
      // input but not longer.
      EXPECT_LE(c.GetLockTime(), want->lkt);
      ++checked;
    }
  }
  // Catches lost cells, which the loop over the decoded ones would not notice.
  EXPECT_EQ(checked, std::size(sigs));
}

}  // namespace
}  // namespace gnss
