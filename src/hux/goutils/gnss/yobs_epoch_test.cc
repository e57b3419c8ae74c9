/*
 * Exercises the epoch container through its public interface, mostly on one fixed set of four
 * satellites in three systems. Put and Fill build epochs through SetObsSignal, while Compare and
 * Present turn callbacks into vectors that can be matched whole, order included. The tests cover
 * counting, clearing in place, range checks, signal edits, walks, copying, the difference and dump
 * texts, and time conversion. Expected strings are matched exactly, so a change in spacing or
 * order of the output shows up here.
 */
#include "hux/goutils/gnss/yobs_epoch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "hux/goutils/gnss/gnss_time.h"

namespace gnss {
namespace {

using Texts = std::vector<std::string>;

// Takes the same path as real writes, so it also creates or revives the satellite. Lock time and
// flags are left at the record's defaults.
void Put(GnssYObsEpoch& e, uint8_t sys, uint8_t prn, uint8_t sig, double ps, double ph, float cnr = 40) {
  YObsSignal s;
  s.NaviSys = sys;
  s.SatId = prn;
  s.SigId = sig;
  s.PsV = ps;
  s.PhV = ph;
  s.Cnr = cnr;
  e.SetObsSignal(s);
}

// BeiDou PRN 3 (2I, 7I) and 30 (2I, 5D), GLONASS PRN 1 (1C), GPS PRN 5
// (1C, 2S).
void Fill(GnssYObsEpoch& e) {
  // Tests rely on these exact values: the time, the station id and the ranges reappear in expected
  // results below.
  e.Week = 2300;
  e.TOW = 345600000;
  e.StaID = 21;
  e.IODS = 3;
  Put(e, 1, 3, 2, 2.1e7, 1.1e8);
  Put(e, 1, 3, 14, 2.1e7 + 1, 0);
  Put(e, 1, 30, 2, 3.6e7, 1.9e8);
  Put(e, 1, 30, 23, 3.6e7 + 2, 1.8e8);
  Put(e, 2, 1, 2, 1.9e7, 1.0e8);
  Put(e, 5, 5, 2, 2.2e7, 1.15e8);
  Put(e, 5, 5, 15, 2.2e7 + 3, 0);
}

// Differences are collected in the order reported, with a as the reference side.
Texts Compare(const GnssYObsEpoch& a, const GnssYObsEpoch& b) {
  Texts out;
  a.Compare(b, [&](const std::string& t) { out.push_back(t); });
  return out;
}

// Lists system and PRN of each present satellite in walk order, so comparing two lists also checks
// the ordering.
std::vector<std::pair<int, int>> Present(const GnssYObsEpoch& e) {
  std::vector<std::pair<int, int>> out;
  e.Range([&](uint8_t sys, GnssYObs& o) {
    out.emplace_back(sys, o.Satid);
    return true;
  });
  return out;
}

TEST(GnssYObsEpoch, SatelliteCountsAndSignalLists) {
  GnssYObsEpoch e;
  // The BeiDou total is printed even when it is 0, while the other systems appear only when they
  // have satellites.
  EXPECT_EQ(e.StatSatNum(), "C:0 ");
  EXPECT_EQ(e.StatSignal(), "");
  Fill(e);
  // PRN 3 counts under C2 and PRN 30 under C3, and C holds both, hence 2.
  EXPECT_EQ(e.StatSatNum(), "C2:1 C3:1 C:2 R:1 G:1 ");
  EXPECT_EQ(e.StatSignal(),
            "C2:2I(2) 7I(14)  C3:2I(2) 5D(23)  C:2I(2) 7I(14) 5D(23)  R:1C(2)  G:1C(2) 2S(15)  ");
  EXPECT_EQ(e.StatNaviSatNum(1), 2);
  EXPECT_EQ(e.StatNaviSatNum(3), 0);

  using Report = std::tuple<int, std::string, std::string, int, int>;
  std::vector<Report> got;
  e.StatSignalEx([&](uint8_t sys, const std::string& item, const std::string& code, uint8_t sig, int kind) {
    got.emplace_back(sys, item, code, sig, kind);
  });
  // PRN 3 comes first, so its 2I enters the kind 2 list and then the system's list. When PRN 30
  // brings 2I again, the system's list already has it and only kind 3 is reported; its 5D is new
  // to both.
  const std::vector<Report> want = {
      {1, "2I(2)", "2I", 2, 2},  {1, "2I(2)", "2I", 2, 0},  {1, "7I(14)", "7I", 14, 2},
      {1, "7I(14)", "7I", 14, 0}, {1, "2I(2)", "2I", 2, 3},  {1, "5D(23)", "5D", 23, 3},
      {1, "5D(23)", "5D", 23, 0}, {2, "1C(2)", "1C", 2, 0},  {5, "1C(2)", "1C", 2, 0},
      {5, "2S(15)", "2S", 15, 0},
  };
  EXPECT_EQ(got, want);

  // Cleared satellites are not counted.
  e.DelSats(1, 0, 16);
  // Clearing PRN 1 to 16 removes PRN 3 and leaves PRN 30, so the C2 entry disappears and the total
  // drops to 1.
  EXPECT_EQ(e.StatSatNum(), "C3:1 C:1 R:1 G:1 ");
  EXPECT_EQ(e.StatNaviSatNum(1), 1);
}

TEST(GnssYObsEpoch, ResetClearsRecordsInPlace) {
  GnssYObsEpoch e;
  Fill(e);
  // Taken before the reset to show below that the same record object survives it.
  GnssYObs* gps5 = e.GetRawObs(5, 5);
  e.Reset();
  EXPECT_EQ(e.Week, 0u);
  EXPECT_EQ(e.TOW, 0u);
  // Reset touches the time and the satellites; station id and IODS keep what Fill gave them.
  EXPECT_EQ(e.StaID, 21);
  EXPECT_EQ(e.IODS, 3);
  EXPECT_TRUE(Present(e).empty());
  EXPECT_EQ(e.String(), "");
  ASSERT_EQ(e.GetRawObs(5, 5), gps5);
  EXPECT_EQ(gps5->Satid, 0);
  EXPECT_EQ(gps5->NaviSys, 0);
  EXPECT_FALSE(gps5->IsValid());
  // Column 4 holds PRN 5. Its cleared record is still returned, whereas PRN 6 was never written
  // and is null.
  EXPECT_EQ(e.GetNaviObs(5)[4], gps5);
  EXPECT_EQ(e.GetNaviObs(5)[5], nullptr);
  EXPECT_FALSE(e.GetSingal(5, 5, "1C").has_value());

  // Writing revives a cleared record with its system and PRN.
  Put(e, 5, 5, 2, 2.2e7, 0);
  EXPECT_EQ(e.GetRawObs(5, 5), gps5);
  EXPECT_EQ(gps5->NaviSys, 5);
  EXPECT_EQ(gps5->Satid, 5);
  // The call itself revives GLONASS PRN 1, which the list further down depends on.
  EXPECT_EQ(e.CheckGetRawObs(2, 1), e.GetRawObs(2, 1));
  EXPECT_EQ(e.GetRawObs(2, 1)->Satid, 1);
  // Revives BeiDou PRN 3 without any signal. PRN 30 is not written again and so stays out of the
  // list.
  e.SetRoughR(1, 3, 12345);
  EXPECT_EQ(e.GetRawObs(1, 3)->RoughR, 12345);
  EXPECT_EQ(Present(e), (std::vector<std::pair<int, int>>{{1, 3}, {2, 1}, {5, 5}}));
  e.ResetRoughR();
  EXPECT_EQ(e.GetRawObs(1, 3)->RoughR, 0);
}

TEST(GnssYObsEpoch, ArgumentsOutsideTheirRanges) {
  GnssYObsEpoch e;
  EXPECT_EQ(e.CheckGetRawObs(0, 1), nullptr);
  EXPECT_EQ(e.CheckGetRawObs(7, 1), nullptr);
  EXPECT_EQ(e.CheckGetRawObs(1, 0), nullptr);
  EXPECT_EQ(e.CheckGetRawObs(1, 65), nullptr);
  // A bad PRN or system is dropped entirely. A bad signal id, as in the two calls after these,
  // still creates the satellite but stores no values.
  Put(e, 5, 65, 2, 1, 1);
  Put(e, 7, 1, 2, 1, 1);
  Put(e, 5, 4, 0, 1, 1);  // id 0: the satellite only
  Put(e, 5, 6, 33, 1, 1);
  EXPECT_EQ(Present(e), (std::vector<std::pair<int, int>>{{5, 4}, {5, 6}}));
  EXPECT_FALSE(e.GetRawObs(5, 4)->IsValid());
  EXPECT_EQ(e.GetRawObs(7, 4), nullptr);
  EXPECT_EQ(e.GetRawObs(5, 0), nullptr);
  EXPECT_FALSE(e.GetSingal(7, 4, "1C").has_value());
  EXPECT_FALSE(e.GetSingal(5, 65, "1C").has_value());
  EXPECT_FALSE(e.SignalExists(5, 33));
  // Deletions with an unknown system must leave the two GPS satellites alone.
  e.DelNaviSys(7);
  e.DelSats(0, 0, 0);
  EXPECT_EQ(e.StatNaviSatNum(5), 2);
}

TEST(GnssYObsEpoch, DeletingSatellites) {
  struct Row {
    const char* name;
    uint8_t from, to;
    std::vector<std::pair<int, int>> left;
  };
  // Each row deletes from BeiDou, which holds PRN 3 and 30; the satellites of systems 2 and 5 must
  // survive in every case.
  const Row rows[] = {
      {"whole row", 0, 0, {{2, 1}, {5, 5}}},
      {"from above to", 30, 3, {{1, 3}, {1, 30}, {2, 1}, {5, 5}}},
      {"from the first PRN", 0, 3, {{1, 30}, {2, 1}, {5, 5}}},
      {"to the last PRN", 4, 0, {{1, 3}, {2, 1}, {5, 5}}},
      {"one PRN", 30, 30, {{1, 3}, {2, 1}, {5, 5}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh epoch for each row keeps one deletion from affecting the next.
    GnssYObsEpoch e;
    Fill(e);
    e.DelSats(1, r.from, r.to);
    EXPECT_EQ(Present(e), r.left);
  }
  GnssYObsEpoch e;
  Fill(e);
  e.DelNaviSys(5);
  EXPECT_EQ(Present(e), (std::vector<std::pair<int, int>>{{1, 3}, {1, 30}, {2, 1}}));
  // The record is cleared but still allocated.
  EXPECT_NE(e.GetRawObs(5, 5), nullptr);
}

TEST(GnssYObsEpoch, SignalMovesAndShifts) {
  GnssYObsEpoch e;
  Fill(e);
  // Put leaves lock time alone, so it is set by hand at index 1, signal id 2, to show that CopySig
  // carries it along.
  e.GetRawObs(5, 5)->LkT[1] = 900;
  e.CopySig(5, 2, 8);
  const GnssYObs* g = e.GetRawObs(5, 5);
  EXPECT_EQ(g->PsRngV[7], 2.2e7);
  EXPECT_EQ(g->LkT[7], 900);
  EXPECT_TRUE(e.SignalExists(5, 8));
  EXPECT_FALSE(e.SignalExists(2, 8));
  // The values now go from id 8 to id 9, so index 8 holds the phase that began in id 2.
  e.MoveSig(5, 8, 9);
  EXPECT_FALSE(e.SignalExists(5, 8));
  EXPECT_EQ(g->PhRngV[8], 1.15e8);
  // Moving a slot onto itself copies it and then empties it.
  e.MoveSig(5, 9, 9);
  EXPECT_FALSE(e.SignalExists(5, 9));

  e.PhaseCheckShift(5, 15, 0.5);  // a present slot without phase gets one
  EXPECT_EQ(g->PhRngV[14], 0.5);
  // The shift reaches every BeiDou satellite that has id 2, here both. The sums are exact in a
  // double, so plain equality works.
  e.PhaseCheckShift(1, 2, -2);
  EXPECT_EQ(e.GetRawObs(1, 3)->PhRngV[1], 1.1e8 - 2);
  EXPECT_EQ(e.GetRawObs(1, 30)->PhRngV[1], 1.9e8 - 2);
  e.PhaseCheckShift(1, 5, 1);  // absent slot: untouched
  EXPECT_EQ(e.GetRawObs(1, 3)->PhRngV[4], 0);

  std::optional<YObsSignal> s = e.GetSingal(1, 30, "5D");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->SigId, 23);
  EXPECT_FALSE(e.GetSingal(1, 31, "5D").has_value());
}

TEST(GnssYObsEpoch, WalksStopPerSystem) {
  GnssYObsEpoch e;
  Fill(e);
  int slots = 0, nulls = 0;
  e.RangeAll([&](uint8_t, uint8_t, GnssYObs* o) {
    ++slots;
    nulls += o == nullptr;
    return true;
  });
  // The walk visits all 384 slots; Fill created four records, which leaves 380 null.
  EXPECT_EQ(slots, 6 * 64);
  EXPECT_EQ(nulls, 6 * 64 - 4);
  Texts firsts;
  e.RangeAll([&](uint8_t sys, uint8_t prn, GnssYObs*) {
    firsts.push_back(std::to_string(sys) + "/" + std::to_string(prn));
    return false;
  });
  // Returning false at PRN 1 skips the other 63 slots of that row, so each system contributes one
  // entry.
  EXPECT_EQ(firsts, (Texts{"1/1", "2/1", "3/1", "4/1", "5/1", "6/1"}));
  std::vector<int> seen;
  e.Range([&](uint8_t, GnssYObs& o) {
    seen.push_back(o.Satid);
    return false;
  });
  // First present PRN of systems 1, 2 and 5. BeiDou PRN 30 is skipped because the callback had
  // ended that row.
  EXPECT_EQ(seen, (std::vector<int>{3, 1, 5}));
  seen.clear();
  e.RangeSys(1, [&](GnssYObs& o) {
    seen.push_back(o.Satid);
    return true;
  });
  EXPECT_EQ(seen, (std::vector<int>{3, 30}));
}

TEST(GnssYObsEpoch, CopyFromReplacesSatellites) {
  GnssYObsEpoch src;
  Fill(src);
  src.ExternalClk = 2;
  src.SmoothingInterval = 4;
  GnssYObsEpoch dst;
  // A satellite the source does not have, which the copy must clear.
  Put(dst, 3, 11, 2, 1, 1);
  dst.CopyFrom(src);
  EXPECT_EQ(dst.Week, 2300u);
  EXPECT_EQ(dst.ExternalClk, 2);
  EXPECT_EQ(dst.SmoothingInterval, 4);
  EXPECT_EQ(dst.StaID, 21);
  EXPECT_EQ(Present(dst), Present(src));
  EXPECT_TRUE(Compare(dst, src).empty());
  EXPECT_EQ(dst.String(), src.String());
  // The copy holds its own records, so later edits to one epoch do not reach the other.
  EXPECT_NE(dst.GetRawObs(5, 5), src.GetRawObs(5, 5));

  GnssYObsEpoch empty;
  empty.StaID = 9;
  dst.CopyFrom(empty);
  EXPECT_EQ(dst.StaID, 9);
  EXPECT_EQ(dst.Week, 0u);
  EXPECT_TRUE(Present(dst).empty());
  // Copying an empty epoch clears the satellites but keeps their records.
  EXPECT_NE(dst.GetRawObs(1, 3), nullptr);
}

TEST(GnssYObsEpoch, ComparisonTexts) {
  GnssYObsEpoch a;
  Fill(a);
  {
    // This epoch has no satellites at all, yet only time texts are expected: a time difference
    // ends the comparison before any satellite is looked at.
    GnssYObsEpoch b;
    b.Week = 2301;
    b.TOW = 1000;
    EXPECT_EQ(Compare(a, b), (Texts{"时间差异:Week(2300!=2301)", "时间差异:TOW(345600000!=1000)"}));
    b.Week = 2300;
    EXPECT_EQ(Compare(a, b), (Texts{"时间差异:TOW(345600000!=1000)"}));
  }
  struct Row {
    const char* name;
    void (*change)(GnssYObs& gps5);
    Texts want;
  };
  // A pseudorange change of 0.003 passes and 0.004 is reported. Several differences of one
  // satellite are joined into a single text, and a phase set to 0 is reported as a missing signal
  // although its pseudorange is still there.
  const Row rows[] = {
      {"within tolerance", [](GnssYObs& o) { o.PsRngV[1] += 0.003; o.Cnr[1] += 0.002f; }, {}},
      {"pseudorange", [](GnssYObs& o) { o.PsRngV[1] += 0.004; },
       {"[G05]观测值差异,C1C:22000000.0000-22000000.0040=-0.0040"}},
      {"phase, CNR, lock time and half-cycle flag",
       [](GnssYObs& o) {
         o.PhRngV[1] = 1.15e8 - 1.25;
         o.Cnr[1] = 41.5f;
         o.LkT[14] = 640;
         o.HalfAmb[14] = 1;
       },
       {"[G05]观测值差异,L1C: 115000000.0000-114999998.7500=1.2500,S1C: 40.00-41.50=-1.50"
        ",2S(LkT) 0!=640,2S(HalfAmb) 0!=1"}},
      {"missing phase", [](GnssYObs& o) { o.PhRngV[1] = 0; },
       {"[G05]观测值差异,频点[1C]缺失C/L/S:  22000000.000 115000000.000  40.00"}},
      {"missing satellite", [](GnssYObs& o) { o.Reset(); }, {"[G05]缺失卫星观测数据"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    GnssYObsEpoch b;
    b.CopyFrom(a);
    // Only the copy is changed, and only GPS PRN 5, so every expected text starts with G05.
    r.change(*b.GetRawObs(5, 5));
    EXPECT_EQ(Compare(a, b), r.want);
  }
  // Satellites only the other epoch has are not reported.
  GnssYObsEpoch b;
  b.CopyFrom(a);
  // Added to b alone; the comparison walks the satellites of a and never meets it.
  Put(b, 3, 11, 2, 1, 1);
  EXPECT_TRUE(Compare(a, b).empty());
}

TEST(GnssYObsEpoch, DumpText) {
  GnssYObsEpoch e;
  Put(e, 5, 5, 2, 2.2e7, 1.15e8, 40);
  // Written after the GPS satellite but expected first, because the dump follows system order
  // rather than insertion order.
  Put(e, 1, 3, 2, 2.1e7, 0, 38);
  Put(e, 5, 9, 0, 0, 0);  // no present signal: no line
  // A zero value is printed as 14 blanks, the width of a filled field, so the columns stay
  // aligned.
  const std::string blanks(14, ' ');
  EXPECT_EQ(e.String(), "C03 2I[02]  21000000.000 " + blanks + blanks + "       38.000   0    0  \r\n" +
                            "G05 1C[02]  22000000.000 115000000.000 " + blanks + "       40.000   0    0  \r\n");
}

TEST(GnssYObsEpoch, GpsTime) {
  GnssYObsEpoch e;
  e.TOW = 345600000;
  const corekit::Time ref = corekit::Time::FromUnix(1700000000);
  EXPECT_EQ(e.GetGpsTime(ref).UnixMilli(), TOW2Time(ref, e.TOW).UnixMilli());
  // Week 0 and a zero reference: the week nearest now.
  const int64_t now = GetNowGPST().UnixMilli();
  // The nearest week puts the result at most half a week from now; the extra 60000 ms allows for
  // time passing between the two clock reads.
  EXPECT_LE(std::llabs(e.GetGpsTime(corekit::Time()).UnixMilli() - now), HalfWeekMs + 60000);
  e.Week = 2300;
  EXPECT_EQ(e.GetGpsTime(ref).UnixMilli(), TOW2TimeEx(2300, e.TOW).UnixMilli());
  // Once a week is set the reference no longer matters: the result is the GPS origin plus 2300
  // weeks plus 345600000 ms, which is four days.
  EXPECT_EQ(e.GetGpsTime(ref).UnixMilli(),
            GpsOrigin.UnixMilli() + int64_t{2300} * WeekMs + 345600000);
}

}  // namespace
}  // namespace gnss
