#include "hux/goutils/gnss/raw_msm_obs.h"

#include <gtest/gtest.h>

#include <vector>

#include "hux/goutils/gnss/msm_header.h"
#include "hux/goutils/gnss/raw_obs_epoch.h"
#include "hux/goutils/gnss/raw_obs_pool.h"

namespace gnss {
namespace {

using Ids = std::vector<uint8_t>;

// Satellites prns, each with the given signals present (by CNR).
void AddSats(RtcmRawMsmObs& set, const Ids& prns, const Ids& sigs) {
  set.Header.NaviSys = 5;
  for (uint8_t p : prns) {
    RtcmRawObsSat* r = set.CheckGetSatObs(p);
    r->Satid = p;
    for (uint8_t s : sigs) r->Cnr[s - 1] = 40;
  }
}

Ids Range(int first, int last) {
  Ids out;
  for (int p = first; p <= last; ++p) out.push_back(static_cast<uint8_t>(p));
  return out;
}

TEST(RawMsmObs, PacksWithinSixtyFourCells) {
  RtcmRawMsmObs ten;
  AddSats(ten, Range(1, 10), {2, 3, 4, 5, 6});
  MsmPack p = ten.ExtractMsmPack(1, 0, 0, {}, {});
  EXPECT_EQ(p.Sats, Range(1, 10));
  EXPECT_EQ(p.SigN, 5);
  EXPECT_EQ(p.LastId, 10);

  RtcmRawMsmObs set;
  AddSats(set, Range(1, 14), {2, 3, 4, 5, 6});
  p = set.ExtractMsmPack(1, 0, 0, {}, {});
  EXPECT_EQ(p.Sats, Range(1, 12));  // 13 x 5 = 65
  p = set.ExtractMsmPack(p.LastId + 1, 0, 0, {}, {});
  EXPECT_EQ(p.Sats, Range(13, 14));
  p = set.ExtractMsmPack(15, 0, 0, {}, {});
  EXPECT_TRUE(p.Sats.empty());
  EXPECT_EQ(p.LastId, 0);
  EXPECT_EQ(set.ExtractMsmPack(0, 0, 0, {}, {}).Sats.size(), 0u);
  EXPECT_EQ(set.ExtractMsmPack(1, 0, 4, {}, {}).Sats, Range(1, 4));
  EXPECT_EQ(set.ExtractMsmPack(1, 3, 0, {}, {}).Sats, Range(1, 3));
  EXPECT_EQ(set.GetEndPrn(), 12);
  EXPECT_EQ(RtcmRawMsmObs().GetEndPrn(), 0);

  // Fixed signals count in the limit even when no satellite has them.
  const Ids fixed{20, 21, 22};
  p = set.ExtractMsmPack(1, 0, 0, {}, fixed);
  EXPECT_EQ(p.SigN, 8);
  EXPECT_EQ(p.Sats, Range(1, 8));
  EXPECT_EQ(p.SigMask & SigBit(21), SigBit(21));
  p = RtcmRawMsmObs().ExtractMsmPack(1, 0, 0, {}, fixed);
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
  p = set.ExtractMsmPackEx(1, 0, 0, [](uint8_t, uint8_t sig) { return sig == 2; });
  EXPECT_EQ(p.Sats, Ids{5});
  EXPECT_EQ(set.MakeSigMask(SatBit(3), 0xFFFFFFFF), SigBit(9));
  EXPECT_EQ(set.MakeSigMask(SatBit(3) | SatBit(5), SigBit(2)), SigBit(2));
}

TEST(RawMsmObs, CellMaskLayout) {
  RtcmRawMsmObs set;
  AddSats(set, {3}, {2});
  AddSats(set, {5}, {2, 15});
  EXPECT_EQ(set.ExtractSignMask(), SigBit(2) | SigBit(15));
  EXPECT_EQ(set.GetSatsN(), 2);
  EXPECT_EQ(set.GetCellN(), 4);
  auto [n, mask] = set.ExtractCellMask(SatBit(3) | SatBit(5), SigBit(2) | SigBit(15));
  EXPECT_EQ(n, 3);
  EXPECT_EQ(mask, 0b1011u);
  // A mask satellite missing from the set still owns its positions.
  std::tie(n, mask) = set.ExtractCellMask(SatBit(1) | SatBit(5), SigBit(2) | SigBit(15));
  EXPECT_EQ(n, 2);
  EXPECT_EQ(mask, 0b0011u);
}

TEST(RawMsmObs, DeletingAndCounting) {
  RtcmRawMsmObs set;
  AddSats(set, {1, 16, 17, 40, 64}, {2});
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
  EXPECT_EQ(set.ExistsCount(0, 0, 1, 0), 2);
  EXPECT_EQ(set.ExistsCount(SatBit(3), 0, 1, 64), 1);
  EXPECT_EQ(set.ExistsCount(0, SigBit(9), 1, 64), 0);
  EXPECT_EQ(set.ExistsCount(0, 0, 0, 64), 0);
  EXPECT_EQ(set.ExistsCount(0, 0, 2, 2), 0);
}

TEST(RawMsmObs, MergeAndShift) {
  RtcmRawMsmObs set;
  set.Header.NaviSys = 5;
  RtcmRawObsSat* r = set.CheckGetSatObs(4);
  r->Satid = 4;
  r->RoughRR = 70000 * 292.766072265625;
  uint8_t lli = 0;
  r->SetPsPng(9, r->RoughRR + 10);
  r->SetPhPng(5, 9, 1.0e8, lli, nullptr, nullptr);
  r->Cnr[8] = 33;
  r->LkTV[8] = 7;
  set.MergeSig(8, 9, true, 0.5);
  EXPECT_DOUBLE_EQ(r->GetPsPng(8), r->RoughRR + 10);
  EXPECT_NEAR(r->GetPhPng(5, 8), 1.0e8 + 0.5, 1e-6);
  EXPECT_EQ(r->Cnr[7], 33);
  EXPECT_EQ(r->LkTV[7], 7);
  EXPECT_FALSE(r->IsValidSignal(9));
  set.PhaseCheckShift(8, -2);
  EXPECT_NEAR(r->GetPhPng(5, 8), 1.0e8 - 1.5, 1e-6);
  EXPECT_EQ(set.SetLockTV(3), "");
  EXPECT_EQ(r->LkTV[7], 3);
}

TEST(RawMsmObs, CleanGivesRecordsBack) {
  for (int i = 0; i < 3; ++i) DefaultRtcmRawObsSatPool().Put(NewRtcmRawObsSat());
  const size_t before = DefaultRtcmRawObsSatPool().Idle();
  {
    RtcmRawMsmObs set;
    AddSats(set, {1, 2}, {2});
    EXPECT_EQ(DefaultRtcmRawObsSatPool().Idle(), before - 2);
    set.Clean();
    EXPECT_FALSE(set.IsValid());
    EXPECT_EQ(set.GetSatObs(1), nullptr);
    EXPECT_EQ(DefaultRtcmRawObsSatPool().Idle(), before);
    RtcmRawObsSat* r = set.CheckGetSatObs(7);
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
  EXPECT_EQ(h.TOW, 86400000u + 5000 - 10782000);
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
  EXPECT_TRUE(h.GetGPSTime(corekit::Time::Date(2024, 1, 8, 0, 0, 0, 0, corekit::Zone::UTC()))
                  .Equal(corekit::Time::Date(2024, 1, 7, 21, 0, 23, 0, corekit::Zone::UTC())));
  h.Reset();
  EXPECT_EQ(h.MsgID, 0);
}

TEST(RawObsEpoch, SystemOrder) {
  RtcmRawObsEpoch e;
  e.CheckGetObs(5)->Header.NaviSys = 5;
  e.CheckGetObs(1)->Header.NaviSys = 1;
  e.CheckGetObs(2);  // empty: skipped
  EXPECT_EQ(e.CheckGetObs(7), nullptr);
  EXPECT_EQ(e.NextObs(0), e.GetObs(1));
  EXPECT_EQ(e.NextObs(1), e.GetObs(5));
  EXPECT_EQ(e.NextObs(5), nullptr);
  e.SortList = {5, 1, 3};
  EXPECT_EQ(e.NextObsBySortList(0), e.GetObs(5));
  EXPECT_EQ(e.NextObsBySortList(5), e.GetObs(1));
  EXPECT_EQ(e.NextObsBySortList(1), nullptr);
  EXPECT_EQ(e.NextObsBySortList(2), nullptr);
  e.SortList = {9, 2, 5};
  EXPECT_EQ(e.NextObsBySortList(0), e.GetObs(5));
  std::vector<int> seen;
  e.RangeObs([&](RtcmRawMsmObs& s) { seen.push_back(s.Header.NaviSys); });
  EXPECT_EQ(seen, (std::vector<int>{1, 5}));
  e.DelNaviSys(1);
  EXPECT_EQ(e.NextObs(0), e.GetObs(5));
  e.Reset();
  EXPECT_EQ(e.NextObs(0), nullptr);
  EXPECT_EQ(e.SatNumString(), "_:0; _:0; _:0; ");
}

}  // namespace
}  // namespace gnss
