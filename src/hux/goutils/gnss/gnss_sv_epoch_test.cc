/*
 * Exercises GnssSVEpoch through its public methods: storing and finding signals, walking and
 * deleting satellites, slot operations, reset, copying and time. The fixture starts each of its
 * tests with satellites in all seven systems, and the plain tests build their own epochs. Sats
 * turns an epoch into a list of system and id pairs, so most checks on contents also check the
 * order. Systems are written as numbers 1 to 7, and 0 and 8 serve as the nearest invalid ones.
 */
#include "hux/goutils/gnss/gnss_sv_epoch.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "hux/goutils/gnss/gnss_time.h"
#include "hux/goutils/gnss/sv_epoch_testing.h"

namespace gnss {
namespace {

using SatKey = std::pair<int, int>;

// Every value of a slot set, flags included.
GnssSVSignal Sig(uint8_t sys, uint16_t sat, uint8_t slot, double ps, double ph) {
  // The Doppler is derived from the pseudorange, so 2.1e7 gives -2.1e3. The flags are 1 and not 0,
  // so that a copy which drops one is noticed.
  return TestSignal(sys, sat, slot,
                    {.ps = ps, .ph = ph, .dop = -ps / 1e4, .cnr = 42.5f, .lkt = 5000, .half = 1, .lli = 1});
}

// Header fields with a distinct value each.
void SetHeader(GnssSVEpoch& e) {
  // None of the values is the default 0, so a field that a copy misses or that Reset clears fails
  // in ExpectHeader. The two functions have to be changed together.
  e.IODS = 1;
  e.ClkSteering = 2;
  e.ExternalClk = 3;
  e.SmoothingType = 1;
  e.SmoothingInterval = 4;
  e.StaID = 1234;
}

void ExpectHeader(const GnssSVEpoch& e) {
  EXPECT_EQ(e.IODS, 1);
  EXPECT_EQ(e.ClkSteering, 2);
  EXPECT_EQ(e.ExternalClk, 3);
  EXPECT_EQ(e.SmoothingType, 1);
  EXPECT_EQ(e.SmoothingInterval, 4);
  EXPECT_EQ(e.StaID, 1234);
}

// Collects the pairs in the order Range visits them. The epoch is not const because Range hands
// out records that can be modified.
std::vector<SatKey> Sats(GnssSVEpoch& e) {
  std::vector<SatKey> out;
  e.Range([&](uint8_t sys, GnssSVObs& o) {
    out.emplace_back(sys, o.Satid);
    return true;
  });
  return out;
}

// Satellites of every system, two GPS ones with slots 1 and 2.
class GnssSVEpochTest : public testing::Test {
 protected:
  GnssSVEpochTest() {
    // The id is 10 + sys, so system 1 gets satellite 11 and system 5 gets satellite 15, each with
    // slot 1 filled.
    for (uint8_t sys = 1; sys <= 7; sys++) e.SetObsSignal(Sig(sys, 10 + sys, 1, 2e7 + sys, 1e8));
    // Satellite 3 is added after 15 but has to be listed before it, which tests the ascending
    // order.
    e.SetObsSignal(Sig(5, 3, 1, 2.1e7, 1.1e8));
    // In slot 2, satellite 3 has only a pseudorange and satellite 15 only a phase, so tests can
    // show that either one counts as data.
    e.SetObsSignal(Sig(5, 3, 2, 2.1e7 + 1, 0));
    e.SetObsSignal(Sig(5, 15, 2, 0, 1.2e8));
  }
  GnssSVEpoch e;
};

TEST_F(GnssSVEpochTest, SignalsLandInTheirSatelliteAndSlot) {
  EXPECT_EQ(Sats(e), (std::vector<SatKey>{{1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 3}, {5, 15}, {6, 16}, {7, 17}}));
  const GnssSVObs* g3 = e.GetRawObs(5, 3);
  ASSERT_NE(g3, nullptr);
  EXPECT_EQ(g3->NaviSys, 5);
  EXPECT_EQ(g3->SlotAt(1).PsV, 2.1e7 + 1);
  EXPECT_EQ(g3->SlotAt(0).Doppler, -2.1e3);
  EXPECT_EQ(g3->SlotAt(0).Cnr, 42.5f);
  EXPECT_EQ(g3->SlotAt(0).LkT, 5000);
  EXPECT_EQ(g3->SlotAt(0).LLI, 1);
  EXPECT_EQ(g3->SlotAt(0).HalfAmb, 1);
  ASSERT_NE(e.GetRawObs(7, 17), nullptr);
  EXPECT_EQ(e.GetRawObs(7, 17)->GetPrnCode(), "W17");
  EXPECT_EQ(e.GetNaviObs(7)->NaviSys, 7);
  EXPECT_EQ(e.GetNaviObs(0), nullptr);
  EXPECT_EQ(e.GetNaviObs(8), nullptr);
}

TEST_F(GnssSVEpochTest, OutOfRangeKeysChangeNothing) {
  const auto before = Sats(e);
  EXPECT_EQ(e.CheckGetRawObs(3, 0), nullptr);
  EXPECT_EQ(e.CheckGetRawObs(8, 1), nullptr);
  EXPECT_EQ(e.CheckGetRawObs(0, 1), nullptr);
  EXPECT_EQ(e.GetRawObs(5, 4), nullptr);
  EXPECT_EQ(e.GetRawObs(5, 0), nullptr);
  // Slots 33 and 0, systems 0 and 8 and satellite 0 are refused one at a time, with the other keys
  // of each signal valid.
  e.SetObsSignal(Sig(5, 3, 33, 1, 1));
  e.SetObsSignal(Sig(5, 3, 0, 1, 1));
  e.SetObsSignal(Sig(0, 3, 1, 1, 1));
  e.SetObsSignal(Sig(8, 3, 1, 1, 1));
  e.SetObsSignal(Sig(5, 0, 1, 1, 1));
  e.SetRoughR(8, 1, 5, 1e7);
  e.SetRoughR(5, 0, 5, 1e7);
  e.DelNaviSys(0);
  e.DelNaviSys(8);
  e.DelSats(8, 1, 65535);
  EXPECT_EQ(Sats(e), before);
  // A refused slot must not end up in a neighbouring one, so slot 1 is read back as well.
  EXPECT_EQ(e.GetRawObs(5, 3)->SlotAt(0).PsV, 2.1e7);
}

TEST_F(GnssSVEpochTest, GetSingalCopiesTheSlotOfACode) {
  // For system 5 the code "1S" belongs to slot 2, hence the SigId of 2 expected below.
  auto s = e.GetSingal(5, 3, "1S");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->SigId, 2);
  EXPECT_EQ(s->SatId, 3);
  EXPECT_EQ(s->PsV, 2.1e7 + 1);
  EXPECT_EQ(s->HalfAmb, 1);
  EXPECT_EQ(s->LLI, 1);
  EXPECT_EQ(s->GetSignalCode(), "1S");
  EXPECT_FALSE(e.GetSingal(5, 4, "1C").has_value());
  EXPECT_FALSE(e.GetSingal(5, 3, "9Z").has_value());
  EXPECT_FALSE(e.GetSingal(8, 3, "1C").has_value());
}

TEST_F(GnssSVEpochTest, RoughValues) {
  // Satellite 40 does not exist yet, so the call has to create it. With no signal stored it stays
  // invalid.
  e.SetRoughR(5, 40, -120, 2.2e7);
  const GnssSVObs* o = e.GetRawObs(5, 40);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->RoughPRR, -120);
  EXPECT_EQ(o->RoughR, 2.2e7);
  EXPECT_FALSE(o->IsValid());
  e.ResetRoughR();
  EXPECT_EQ(o->RoughR, 0);
  EXPECT_EQ(o->RoughPRR, -120);
}

TEST_F(GnssSVEpochTest, DeletingSatellites) {
  // System 5 now holds 1, 3, 7, 8, 15 and 20. Deleting 7 to 15 includes both ends, which leaves 1,
  // 3 and 20.
  for (uint16_t id : {1, 7, 8, 20}) e.SetRoughR(5, id, 0, 1);
  e.DelSats(5, 7, 15);
  EXPECT_EQ(e.GetNaviObs(5)->SatCount(), 3u);
  EXPECT_EQ(e.GetRawObs(5, 3)->Satid, 3);
  EXPECT_EQ(e.GetRawObs(5, 20)->Satid, 20);
  e.DelSats(5, 9, 2);  // first above last: nothing
  EXPECT_EQ(e.GetNaviObs(5)->SatCount(), 3u);
  // 65535 is the largest 16-bit id, so this also tests that an inclusive upper end does not wrap
  // round.
  e.DelSats(5, 1, 65535);
  EXPECT_EQ(e.GetNaviObs(5)->SatCount(), 0u);
  EXPECT_EQ(e.StatNaviSatNum(6), 1);
  e.DelNaviSys(6);
  EXPECT_EQ(Sats(e), (std::vector<SatKey>{{1, 11}, {2, 12}, {3, 13}, {4, 14}, {7, 17}}));
}

TEST_F(GnssSVEpochTest, RangeStopsOnlyTheCurrentSystem) {
  std::vector<SatKey> seen;
  e.Range([&](uint8_t sys, GnssSVObs& o) {
    seen.emplace_back(sys, o.Satid);
    // Returning false at satellite 3 hides satellite 15 of the same system, while systems 6 and 7
    // are still visited.
    return sys != 5;
  });
  EXPECT_EQ(seen, (std::vector<SatKey>{{1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 3}, {6, 16}, {7, 17}}));
  seen.clear();
  e.RangeAll([&](uint8_t sys, uint16_t id, GnssSVObs& o) {
    EXPECT_EQ(id, o.Satid);
    seen.emplace_back(sys, id);
    return sys != 5;
  });
  EXPECT_EQ(seen, (std::vector<SatKey>{{1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 3}, {6, 16}, {7, 17}}));

  std::vector<int> systems;
  e.Range0([&](uint8_t sys, GnssSVObsList& l) {
    EXPECT_EQ(l.NaviSys, sys);
    systems.push_back(sys);
    return false;
  });
  EXPECT_EQ(systems, (std::vector<int>{1}));
  systems.clear();
  e.Range0([&](uint8_t sys, GnssSVObsList&) {
    systems.push_back(sys);
    return true;
  });
  EXPECT_EQ(systems, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));

  std::vector<int> ids;
  e.RangeSys(5, [&](GnssSVObs& o) {
    ids.push_back(o.Satid);
    return false;
  });
  EXPECT_EQ(ids, (std::vector<int>{3}));
  e.RangeSys(8, [&](GnssSVObs&) {
    // The callback must not run at all for an invalid system.
    ADD_FAILURE();
    return true;
  });
}

TEST_F(GnssSVEpochTest, SlotOperationsOnOneSystem) {
  // Slot 32 is the last valid one, and index 31 in the record.
  e.CopySig(5, 1, 32);
  EXPECT_EQ(e.GetRawObs(5, 3)->SlotAt(31).PsV, 2.1e7);
  EXPECT_EQ(e.GetRawObs(5, 3)->SlotAt(31).LLI, 1);
  EXPECT_EQ(e.GetRawObs(6, 16)->SlotAt(31).PsV, 0);  // other systems untouched
  EXPECT_TRUE(e.SignalExists(5, 32));
  EXPECT_FALSE(e.SignalExists(6, 32));
  EXPECT_TRUE(e.SignalExists(5, 2));  // satellite 15: phase only
  EXPECT_FALSE(e.SignalExists(5, 33));
  EXPECT_FALSE(e.SignalExists(8, 1));

  // Moving a slot onto itself empties it on all satellites of the system, including the flags and
  // the CNR.
  e.MoveSig(5, 2, 2);
  EXPECT_FALSE(e.SignalExists(5, 2));
  EXPECT_EQ(e.GetRawObs(5, 3)->SlotAt(1).LLI, 0);
  EXPECT_EQ(e.GetRawObs(5, 3)->SlotAt(1).Cnr, 0);

  e.MoveSig(5, 32, 20);
  EXPECT_FALSE(e.SignalExists(5, 32));
  EXPECT_EQ(e.GetRawObs(5, 3)->SlotAt(19).PsV, 2.1e7);
  // Neither call may take effect: an invalid target must not empty slot 20, and an invalid source
  // must not overwrite it.
  e.MoveSig(5, 20, 33);
  e.CopySig(5, 0, 20);
  EXPECT_EQ(e.GetRawObs(5, 3)->SlotAt(19).PsV, 2.1e7);
}

TEST_F(GnssSVEpochTest, PhaseShiftOnSlotsWithData) {
  e.SetObsSignal(Sig(5, 3, 4, 2.1e7, 0));  // pseudorange, no phase
  e.PhaseCheckShift(5, 4, 0.25);
  // A pseudorange alone is enough for the shift to apply, so the phase goes from 0 to 0.25.
  EXPECT_EQ(e.GetRawObs(5, 3)->SlotAt(3).PhV, 0.25);
  e.PhaseCheckShift(5, 1, 0.25);
  EXPECT_EQ(e.GetRawObs(5, 3)->SlotAt(0).PhV, 1.1e8 + 0.25);
  EXPECT_EQ(e.GetRawObs(5, 15)->SlotAt(0).PhV, 1e8 + 0.25);
  // Slot 3 holds nothing on either satellite, so its phase has to stay 0.
  e.PhaseCheckShift(5, 3, 0.25);
  EXPECT_EQ(e.GetRawObs(5, 3)->SlotAt(2).PhV, 0);
  e.PhaseCheckShift(5, 33, 0.25);
  e.PhaseCheckShift(0, 1, 0.25);
}

TEST(GnssSVEpoch, ValidNeedsASlotWithData) {
  GnssSVEpoch e;
  EXPECT_FALSE(e.Valid());
  e.SetRoughR(1, 5, 10, 2e7);
  e.SetRoughR(7, 5, 10, 2e7);
  // A slot counts as holding data only through its pseudorange or phase, so neither the rough
  // values nor this signal make the epoch valid.
  PutSignal(e, 3, 2, 1, {.ps = 0, .ph = 0, .dop = 5});  // CNR and Doppler only
  EXPECT_FALSE(e.Valid());
  e.SetObsSignal(Sig(7, 5, 3, 2e7, 0));
  EXPECT_TRUE(e.Valid());
}

TEST(GnssSVEpoch, ResetKeepsHeaderAndTagAndReusesRecords) {
  GnssSVEpoch e;
  e.Week = 2300;
  e.TOW = 1000;
  SetHeader(e);
  e.Tag = std::string("mine");
  e.SetObsSignal(Sig(5, 3, 1, 2e7, 1e8));
  e.SetRoughR(5, 3, 99, 2e7);
  // Kept only to compare the address after Reset; it is not read through once the record has gone
  // back.
  GnssSVObs* old = e.GetRawObs(5, 3);
  e.Reset();
  EXPECT_EQ(e.Week, 0u);
  EXPECT_EQ(e.TOW, 0u);
  ExpectHeader(e);
  EXPECT_EQ(std::any_cast<std::string>(e.Tag), "mine");
  EXPECT_TRUE(Sats(e).empty());
  EXPECT_FALSE(e.Valid());

  // The system's next satellite gets the same record back with nothing
  // carried over.
  GnssSVObs* fresh = e.CheckGetRawObs(5, 30);
  EXPECT_EQ(fresh, old);
  EXPECT_EQ(fresh->NaviSys, 5);
  EXPECT_EQ(fresh->Satid, 30);
  EXPECT_EQ(fresh->RoughR, 0);
  EXPECT_EQ(fresh->RoughPRR, 0);
  EXPECT_FALSE(fresh->IsValid());
  EXPECT_EQ(fresh->SlotAt(0).LLI, 0);
  EXPECT_EQ(fresh->SlotAt(0).HalfAmb, 0);
  EXPECT_EQ(fresh->SlotAt(0).Cnr, 0);
  EXPECT_EQ(fresh->SlotAt(0).LkT, 0);
  EXPECT_EQ(fresh->SlotAt(0).Doppler, 0);
}

TEST(GnssSVEpoch, CopyFromMergesSatellitesButNotTagOrRoughRates) {
  GnssSVEpoch src;
  src.Week = 2300;
  src.TOW = 345000;
  SetHeader(src);
  src.Tag = 1;
  src.SetObsSignal(Sig(5, 3, 1, 2e7, 1e8));
  src.SetObsSignal(Sig(7, 2, 4, 2.5e7, 0));
  src.SetRoughR(5, 3, 321, 2e7);

  GnssSVEpoch dst;
  dst.SetObsSignal(Sig(1, 9, 1, 3e7, 2e8));
  // The source record replaces the whole satellite and not single slots, so slot 2 set here is
  // gone afterwards.
  dst.SetObsSignal(Sig(5, 3, 2, 2e7, 1e8));  // overwritten by the source record
  // RoughR has to change to the source's 2e7, while RoughPRR has to stay at -8 and not become 321.
  dst.SetRoughR(5, 3, -8, 1);
  dst.CopyFrom(src);
  EXPECT_EQ(dst.Week, 2300u);
  EXPECT_EQ(dst.TOW, 345000u);
  ExpectHeader(dst);
  EXPECT_FALSE(dst.Tag.has_value());
  EXPECT_EQ(Sats(dst), (std::vector<SatKey>{{1, 9}, {5, 3}, {7, 2}}));
  const GnssSVObs* g3 = dst.GetRawObs(5, 3);
  EXPECT_EQ(g3->RoughR, 2e7);
  EXPECT_EQ(g3->RoughPRR, -8);
  EXPECT_FALSE(g3->IsSignalValidIdx(1));
  EXPECT_EQ(g3->SlotAt(0).PsV, 2e7);
  EXPECT_EQ(dst.GetRawObs(7, 2)->SlotAt(3).PsV, 2.5e7);
  // The copy must have a record of its own, or a change to one epoch would show in the other.
  EXPECT_NE(dst.GetRawObs(7, 2), src.GetRawObs(7, 2));

  auto c = src.Clone();
  EXPECT_EQ(c->TOW, 345000u);
  EXPECT_FALSE(c->Tag.has_value());
  EXPECT_EQ(Sats(*c), (std::vector<SatKey>{{5, 3}, {7, 2}}));
  // The clone's satellite is newly created, so the 321 of the source does not appear and the value
  // is 0.
  EXPECT_EQ(c->GetRawObs(5, 3)->RoughPRR, 0);
  // Copying an epoch onto itself has to leave its satellites as they are.
  src.CopyFrom(src);
  EXPECT_EQ(Sats(src), (std::vector<SatKey>{{5, 3}, {7, 2}}));
}

TEST(GnssSVEpoch, TimeFromWeekOrReference) {
  GnssSVEpoch e;
  e.Week = 2300;
  e.TOW = 0;
  // A week is 604800 seconds, counted here in nanoseconds. The product is about 1.39e18, which
  // needs 64-bit arithmetic from the first factor on.
  const corekit::Time week2300 = GpsOrigin.Add(corekit::Duration(int64_t{2300} * 604800 * 1000000000));
  // With Week set the reference must not matter, so a zero time and a date in 2001 give the same
  // instant.
  for (const corekit::Time& ref : {corekit::Time(), corekit::Time::Date(2001, 1, 1, 0, 0, 0, 0, corekit::Zone::UTC())}) {
    EXPECT_TRUE(e.GetGpsTime(ref).Equal(week2300));
  }

  // 2024-01-10 is a Wednesday; its GPS week starts on 2024-01-07.
  const corekit::Time ref = corekit::Time::Date(2024, 1, 10, 12, 0, 0, 0, corekit::Zone::UTC());
  const corekit::Time weekStart = corekit::Time::Date(2024, 1, 7, 0, 0, 0, 0, corekit::Zone::UTC());
  e.Week = 0;
  // Three days and 5.5 seconds into the week is Wednesday 00:00:05.5, in the same week as ref.
  e.TOW = 3 * 86400000 + 5500;
  const corekit::Time want = weekStart.Add(corekit::Duration(int64_t{3} * 86400000000000 + 5500000000));
  EXPECT_TRUE(e.GetGpsTime(ref).Equal(want));
  // GetGpsTime only computes; recording the week is left to DecodeTime.
  EXPECT_EQ(e.Week, 0u);
  EXPECT_TRUE(e.DecodeTime(ref).Equal(want));
  EXPECT_EQ(e.Week, DecodeGpsTime(weekStart).week);
  // The week recorded by DecodeTime now decides, so a reference years later gives the same
  // instant.
  EXPECT_TRUE(e.GetGpsTime(corekit::Time::Date(2030, 6, 1, 0, 0, 0, 0, corekit::Zone::UTC())).Equal(want));
}

TEST(GnssSVEpoch, NewEpochIsEmpty) {
  auto e = NewGnssSVEpoch();
  EXPECT_EQ(e->Week, 0u);
  EXPECT_EQ(e->StaID, 0);
  EXPECT_FALSE(e->Tag.has_value());
  for (uint8_t sys = 1; sys <= 7; sys++) EXPECT_EQ(e->GetNaviObs(sys)->SatCount(), 0u);
}

}  // namespace
}  // namespace gnss
