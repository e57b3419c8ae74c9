// MSM records against the raw observation model: cells walked and written
// into sets, sets packed back into messages, fine values at their limits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hux/goutils/gnss/codec_log.h"
#include "hux/goutils/gnss/log_capture_testing.h"
#include "hux/goutils/gnss/msm4.h"
#include "hux/goutils/gnss/msm5.h"
#include "hux/goutils/gnss/msm7.h"
#include "hux/goutils/gnss/msm_values.h"
#include "hux/goutils/gnss/raw_msm_obs.h"
#include "hux/goutils/gnss/raw_obs_epoch.h"

namespace gnss {
namespace {

using testing::LogCapture;

// Two GPS satellites: PRN 3 with signals 2 and 15, PRN 5 with signal 2.
void FillSet(RtcmRawMsmObs& set) {
  // The per-signal arrays are indexed by signal id minus 1, so index 1 is signal 2 and index 14 is
  // signal 15. The values mix ordinary numbers with the no-range and no-phase markers, so that
  // both kinds pass through the packers.
  set.Header.NaviSys = 5;
  set.Header.MsgID = 1074;
  set.Header.StaID = 21;
  set.Header.TOW = 345600000;
  RtcmRawObsSat* a = set.CheckGetSatObs(3);
  a->Satid = 3;
  // A whole number of 1/1024 ms units, which splits into 74 whole ms and 500 units and therefore
  // survives the round trip without rounding.
  a->RoughRR = 74 * RoughRangeUnit * 1024 + 500 * RoughRangeUnit;
  a->RoughPRR = -321;
  a->PsRngV[1] = 12.5;
  a->PhRngV[1] = -100.25;
  a->Cnr[1] = 45.03f;
  a->LkTV[1] = 700;
  a->HalfAmb[1] = 1;
  a->PhaRR[1] = 1234;
  a->PsRngV[14] = NoPsRng;
  a->PhRngV[14] = 1000;
  a->Cnr[14] = 30.5f;
  a->LkTV[14] = 15;
  a->PhaRR[14] = -16384;
  RtcmRawObsSat* b = set.CheckGetSatObs(5);
  b->Satid = 5;
  b->RoughRR = 70 * LightMs;
  b->PsRngV[1] = -0.75;
  b->PhRngV[1] = NoPhRng;
  b->Cnr[1] = 63.9f;
  b->LkTV[1] = 3;
}

TEST(MsmObs, Msm4FromASetAndBack) {
  RtcmRawMsmObs set;
  FillSet(set);
  RtcmRawMsm4 m;
  // Builds the header masks from the set as well as filling the body; the flag ends up in
  // EpochEndFlag.
  m.CopyFromObsWhole(set, true);
  EXPECT_EQ(m.Header.MsgID, 1074);
  EXPECT_EQ(m.Header.StaID, 21);
  EXPECT_EQ(m.Header.EpochT, 345600000u);
  EXPECT_TRUE(m.Header.EpochEndFlag);
  EXPECT_EQ(m.Header.SatN, 2);
  EXPECT_EQ(m.Header.SigN, 2);
  // PRN 3 has both signals and PRN 5 only signal 2, giving 11 and 10. Cells are then numbered 0
  // for 3/2, 1 for 3/15 and 2 for 5/2, which is how the arrays below are indexed.
  EXPECT_EQ(m.Header.CellMask, 0b1110u);
  EXPECT_EQ(m.Header.CellN, 3);
  EXPECT_EQ(m.RoughRng1[0], 74);
  EXPECT_EQ(m.RoughRng2[0], 500);
  EXPECT_EQ(m.PsRng[0], PsRng1To0_DF400(12.5));
  EXPECT_EQ(m.PsRng[1], InvalidDF400);
  EXPECT_EQ(m.PhRng[2], InvalidDF401);
  // 700 - 512 = 188 is what remains in 8 bits.
  EXPECT_EQ(m.LkT[0], 700 & 0xFF);  // the low 8 bits, as given
  EXPECT_EQ(m.CNR[0], 45);
  EXPECT_EQ(m.CNR[2], 63);
  EXPECT_TRUE(m.CopyFromObs(set));

  utils::BytesBuilder b;
  m.EncodeMsm(b, 0);
  RtcmRawMsm4 d;
  ASSERT_FALSE(d.DecodeMsm(b.Bytes()));
  RtcmRawMsmObs back;
  back.CopyFromMsm(d);
  EXPECT_EQ(back.Header.TOW, 345600000u);
  // Endflag has the sense of the wire bit, so the last message of an epoch gives 0.
  EXPECT_EQ(back.Header.Endflag, 0);
  const RtcmRawObsSat* a = back.GetSatObs(3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Satid, 3);
  EXPECT_DOUBLE_EQ(a->RoughRR, set.GetSatObs(3)->RoughRR);
  // Rounding to the nearest step loses at most half a unit.
  EXPECT_NEAR(a->PsRngV[1], 12.5, Df400Unit / 2);
  EXPECT_NEAR(a->PhRngV[1], -100.25, Df401Unit / 2);
  EXPECT_EQ(a->PsRngV[14], NoPsRng);
  EXPECT_EQ(a->Cnr[1], 45);
  EXPECT_EQ(a->RoughPRR, 0);  // MSM4 carries no rates
  EXPECT_EQ(back.GetSatObs(5)->PhRngV[1], NoPhRng);
}

TEST(MsmObs, Msm7FromASetAndBack) {
  RtcmRawMsmObs set;
  FillSet(set);
  RtcmRawMsm7 m;
  set.Header.WriteInfo2MsmHeader(m.Header);
  // Assigned after the header info is written, so the number is 1077 whatever that call puts
  // there.
  m.Header.MsgID = 1077;
  const MsmPack pack = set.ExtractMsmPack(1, 0, 0, {}, {});
  // Setting mask bits directly does not recount, hence the assignment of SatN below. SetSigMask
  // does its own count, and the cell mask comes last because it is extracted under both masks.
  for (uint8_t p : pack.Sats) m.Header.SatMask |= SatBit(p);
  m.Header.SatN = static_cast<uint8_t>(pack.Sats.size());
  m.Header.SetSigMask(pack.SigMask);
  std::tie(m.Header.CellN, m.Header.CellMask) = set.ExtractCellMask(m.Header.SatMask, m.Header.SignalMask);
  EXPECT_TRUE(m.CopyFromObs(set));
  EXPECT_EQ(m.CNR[0], 720);  // 45.03 x 16 = 720.48
  EXPECT_EQ(m.CNR[2], 1022);  // 63.9 x 16 = 1022.4
  EXPECT_EQ(m.LkT[0], 700);
  EXPECT_EQ(m.RoughPhRR[0], -321);
  EXPECT_EQ(m.PhaRR[0], 1234);
  // -16384 is the invalid marker of the fine rate and passes through unchanged.
  EXPECT_EQ(m.PhaRR[1], -16384);
  EXPECT_EQ(m.PsRng[1], InvalidDF405);
  EXPECT_EQ(m.PhRng[2], InvalidDF406);

  utils::BytesBuilder b;
  m.EncodeMsm(b, 0);
  RtcmRawMsm7 d;
  ASSERT_FALSE(d.DecodeMsm(b.Bytes()));
  std::vector<RtcmRawSatSigObs> cells;
  d.RangeObs([&](const RtcmRawSatSigObs& r) { cells.push_back(r); });
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0].SatId, 3);
  EXPECT_EQ(cells[0].SigId, 2);
  EXPECT_EQ(cells[0].RoughPRR, -321);
  EXPECT_NEAR(cells[0].PsRng0, 12.5, Df405Unit / 2);
  EXPECT_EQ(cells[0].PhaRR, 1234);
  EXPECT_FLOAT_EQ(cells[0].Cnr, 45.0f);
  EXPECT_EQ(cells[0].LktV, 700);
  EXPECT_EQ(cells[0].GetLockTime(), LockIndicator2MsMsm7(700));
  EXPECT_EQ(cells[1].SigId, 15);
  EXPECT_EQ(cells[1].PsRng0, NoPsRng);
  EXPECT_EQ(cells[1].PhaRR, -16384);
  // The getters for full values turn a marker into 0, while PsRng0 itself keeps the marker.
  EXPECT_EQ(cells[1].GetPsRng(), 0);
  EXPECT_EQ(cells[2].SatId, 5);
  EXPECT_EQ(cells[2].PhRng0, NoPhRng);
  EXPECT_EQ(cells[2].GetPhRng(), 0);

  RtcmRawMsmObs back;
  d.WriteToObs(back);
  EXPECT_EQ(back.GetSatObs(3)->RoughPRR, -321);
  EXPECT_EQ(back.GetSatObs(3)->PhaRR[1], 1234);
  EXPECT_EQ(back.GetSatObs(3)->LkTV[1], 700);
  EXPECT_EQ(back.GetSatObs(3)->PsRngV[14], NoPsRng);
  EXPECT_FLOAT_EQ(back.GetSatObs(5)->Cnr[1], 1022 * 0.0625f);
}

// MSM5 rates reach a cell walk but are not written into a set. Its rough range is marked invalid
// here to show what the cells then lose.
TEST(MsmObs, Msm5LeavesRatesOutOfTheSet) {
  RtcmRawMsm5 m;
  m.Header.MsgID = 1125;
  m.Header.NaviSys = 1;
  m.Header.SetSats(std::vector<uint8_t>{30});
  m.Header.SetSigsToMask(std::vector<uint8_t>{2});
  m.Header.CellMask = 1;
  m.Header.CellN = 1;
  m.RoughRng1[0] = 255;  // invalid: no values for the satellite
  m.RoughRng2[0] = 1023;
  m.RoughPhRR[0] = 77;
  m.PhaRR[0] = -16384;
  m.PsRng[0] = InvalidDF400;
  m.CNR[0] = 41;
  // With 255 the whole milliseconds count as 0 and just the fraction is left.
  EXPECT_DOUBLE_EQ(m.GetRoughR(0), 1023 * RoughRangeUnit);
  RtcmRawSatSigObs seen;
  m.RangeObs([&](const RtcmRawSatSigObs& r) { seen = r; });
  EXPECT_EQ(seen.RoughPRR, 77);
  EXPECT_EQ(seen.PhaRR, -16384);
  EXPECT_EQ(seen.GetPhRR(), 0);
  EXPECT_EQ(seen.PsRng0, NoPsRng);
  // The phase field is a plain 0 here; the marker comes from the invalid rough range.
  EXPECT_EQ(seen.PhRng0, NoPhRng);
  EXPECT_EQ(m.GetPsRngV(0), 0);
  RtcmRawMsmObs set;
  // The rates are filled beforehand, so an overwrite by WriteToObs would show.
  RtcmRawObsSat* pre = set.CheckGetSatObs(30);
  pre->RoughPRR = 5;
  pre->PhaRR[1] = 9;
  m.WriteToObs(set);
  EXPECT_EQ(set.GetSatObs(30)->RoughPRR, 5);
  EXPECT_EQ(set.GetSatObs(30)->PhaRR[1], 9);
  EXPECT_EQ(set.GetSatObs(30)->Cnr[1], 41);
}

TEST(MsmObs, EmptyMessagesWalkNothing) {
  RtcmRawMsm4 m;
  m.Header.SetSats(std::vector<uint8_t>{1, 2});  // satellites but no signals
  int calls = 0;
  m.RangeObs([&](const RtcmRawSatSigObs&) { ++calls; });
  RtcmRawMsmObs set;
  m.WriteToObs(set);
  EXPECT_EQ(calls, 0);
  // Without signals the walk ends before its satellite callback, so no satellite record is
  // created.
  EXPECT_EQ(set.GetSatObs(1), nullptr);
}

TEST(MsmObs, FineValueSetters) {
  RtcmRawMsm4 m4;
  m4.SetPsRngV(0, 292.0);
  // One unit is about 0.01787 m, so 292 m is 16341 units. The signed 15-bit field ends at 16383,
  // and -16384 is the invalid marker.
  EXPECT_EQ(m4.PsRng[0], 16341);
  m4.SetPsRngV(0, 0);
  EXPECT_EQ(m4.PsRng[0], 0);
  EXPECT_EQ(m4.GetPsRngV(0), 0);
  for (double x : {293.0, -293.0, 292.9, double{NAN}, NoPsRng}) {
    m4.SetPsRngV(0, x);
    EXPECT_EQ(m4.PsRng[0], InvalidDF400) << x;  // 292.9 m needs 16392 > 15 bits
    EXPECT_EQ(m4.GetPsRngV(0), 0);
  }
  m4.SetPsRngV(0, -292.7);
  // Close to the negative end but still above the marker.
  EXPECT_EQ(m4.PsRng[0], -16380);
  m4.SetPhRngV(0, 1171);
  EXPECT_EQ(m4.PhRng[0], InvalidDF401);
  m4.SetPhRngV(0, -1170.9);
  EXPECT_EQ(m4.PhRng[0], PhRng1To0_DF401(-1170.9));

  RtcmRawMsm7 m7;
  m7.SetPsRngV(0, 292.0);
  EXPECT_EQ(m7.PsRng[0], static_cast<int32_t>(std::round(292.0 / Df405Unit)));
  m7.SetPsRngV(0, -293);
  EXPECT_EQ(m7.PsRng[0], InvalidDF405);
  m7.SetPsRngV(0, 292.9);
  EXPECT_EQ(m7.PsRng[0], InvalidDF405);
  m7.SetPhRngV(0, -1171);
  EXPECT_EQ(m7.PhRng[0], InvalidDF406);
  EXPECT_DOUBLE_EQ(m7.GetPhRngV(0), InvalidDF406 * Df406Unit);  // read as a number
  m7.CNR[0] = 720;
  EXPECT_FLOAT_EQ(m7.GetCnrV(0), 45);
  // CellN is still 0, so there is nothing to join.
  EXPECT_EQ(m7.PsRngText(","), "");
  m7.Header.CellN = 2;
  m7.PsRng[0] = 1000;
  m7.PsRng[1] = -2000;
  EXPECT_EQ(m7.PsRngText(", "), "0.5584, -1.1168");
}

TEST(MsmObs, CellsOutsideTheMaskAreReported) {
  RtcmRawMsmObs set;
  FillSet(set);
  RtcmRawMsm4 m;
  // The masks are fixed at this point; the later change to the set does not alter them.
  m.MakeMsmHeader(set);
  EXPECT_TRUE(m.CopyFromObs(set));
  // Signal 15 now also on PRN 5: in the mask, but without its cell bit.
  set.GetSatObs(5)->Cnr[14] = 20;
  // Created after the first copy, so it captures just the lines of the second.
  LogCapture log;
  // The extra cell falls on mask bit 0, which is clear in 0b1110. It is logged and counted, so
  // four cells stand against a CellN of 3.
  EXPECT_FALSE(m.CopyFromObs(set));
  EXPECT_EQ(log.lines, std::vector<std::string>{"2:[5]-[15]cellmask err"});
}

TEST(MsmObs, EpochTakesMessagesPerSystem) {
  RtcmRawMsmObs set;
  FillSet(set);
  RtcmRawMsm4 gps;
  gps.CopyFromObsWhole(set, false);
  RtcmRawMsm7 bds;
  bds.Header.MsgID = 1127;
  bds.Header.NaviSys = 1;
  bds.Header.SetTOW(1000);
  RtcmRawObsEpoch epoch;
  epoch.AddObs(gps);
  epoch.AddObs(bds);
  // The epoch takes the TOW of the message added last, converted back to GPS time.
  EXPECT_EQ(epoch.TOW, 1000u);
  epoch.AddObs(gps);
  EXPECT_EQ(epoch.TOW, 345600000u);
  // Sets are kept per system: the second GPS message goes into the existing GPS set, whose
  // satellite count stays at 2.
  EXPECT_EQ(epoch.Count(), 2);
  ASSERT_NE(epoch.GetObs(5), nullptr);
  EXPECT_EQ(epoch.GetObs(5)->Header.Endflag, 1);
  EXPECT_EQ(epoch.GetObs(5)->GetSatsN(), 2);
  EXPECT_EQ(epoch.SatNumString(), "C:0; G:2; ");
  // A cleaned epoch takes messages up again.
  epoch.Clean();
  EXPECT_EQ(epoch.NextObs(0), nullptr);
  epoch.AddObs(gps);
  EXPECT_EQ(epoch.NextObs(0), epoch.GetObs(5));
  EXPECT_EQ(epoch.GetObs(5)->GetSatsN(), 2);
}

}  // namespace
}  // namespace gnss
