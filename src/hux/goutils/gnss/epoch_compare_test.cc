/*
 * Checks the two ways of comparing epochs: Compare, which reports differences as text, and
 * CompareFunc, which hands matching satellites and signals to a callback. PutSignal fills the
 * epochs, and the expected texts show its defaults: pseudorange 100, phase 200, signal strength
 * 45, lock time 1000. A test therefore names only the values it changes. Findings and Run record
 * the callbacks in order, so the expectations cover sequence as well as content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corekit/format.h"
#include "hux/goutils/gnss/gnss_sv_epoch.h"
#include "hux/goutils/gnss/sv_epoch_testing.h"

namespace gnss {
namespace {

std::vector<std::string> Findings(const GnssSVEpoch& left, const GnssSVEpoch& right) {
  std::vector<std::string> out;
  left.Compare(right, [&](const std::string& t) { out.push_back(t); });
  return out;
}

TEST(EpochCompare, TimeDifferences) {
  GnssSVEpoch a, b;
  // The satellite exists only on the left, so it would be reported as missing if Compare went on
  // after a TOW difference.
  PutSignal(a, 5, 3, 1, {});
  a.Week = 1;
  b.Week = 2;
  a.TOW = 100;
  b.TOW = 200;
  EXPECT_EQ(Findings(a, b), (std::vector<std::string>{"时间差异:Week(1!=2)", "时间差异:TOW(100!=200)"}));
  b.Week = 1;
  EXPECT_EQ(Findings(a, b), (std::vector<std::string>{"时间差异:TOW(100!=200)"}));
  // A week difference alone goes on to the satellites.
  b.Week = 2;
  b.TOW = 100;
  EXPECT_EQ(Findings(a, b), (std::vector<std::string>{"时间差异:Week(1!=2)", "[G03]缺失卫星观测数据"}));
}

TEST(EpochCompare, SlotFindings) {
  // The left side keeps the defaults in all rows and right holds the changes. Rows come in pairs
  // around a limit: phase 200.0029 is silent, 199.75 is reported as 0.2500. In the two "lacks"
  // rows the slot yields the missing text alone, even where other values differ too.
  const struct {
    const char* name;
    SlotValues right;
    const char* want;  // empty: no finding
  } cases[] = {
      {"equal", {}, ""},
      {"pseudorange within 0.009", {.ps = 100.008}, ""},
      {"pseudorange", {.ps = 100.5}, "[G03]观测值差异,C1C:100.0000-100.5000=-0.5000"},
      {"phase within 0.003", {.ph = 200.0029}, ""},
      {"phase", {.ph = 199.75}, "[G03]观测值差异,L1C: 200.0000-199.7500=0.2500"},
      {"cnr within 1", {.cnr = 44}, ""},
      {"cnr", {.cnr = 43.5f}, "[G03]观测值差异,S1C: 45.00-43.50=1.50"},
      {"lock time", {.lkt = 524289}, "[G03]观测值差异,1C(LkT) 1000!=524289"},
      {"half cycle", {.half = 1}, "[G03]观测值差异,1C(HalfAmb) 0!=1"},
      {"doppler and lli are not compared", {.dop = 5, .lli = 1}, ""},
      {"several at once",
       {.ps = 101, .ph = 201, .half = 1},
       "[G03]观测值差异,C1C:100.0000-101.0000=-1.0000,L1C: 200.0000-201.0000=-1.0000,1C(HalfAmb) 0!=1"},
      {"right lacks the pseudorange",
       {.ps = 0, .ph = 300, .cnr = 10},
       "[G03]观测值差异,频点[1C]缺失C/L/S:       100.000       200.000  45.00"},
      {"right lacks the phase", {.ph = 0}, "[G03]观测值差异,频点[1C]缺失C/L/S:       100.000       200.000  45.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GnssSVEpoch a, b;
    PutSignal(a, 5, 3, 1, {});
    PutSignal(b, 5, 3, 1, c.right);
    const auto got = Findings(a, b);
    if (*c.want == 0) {
      // The streamed message is evaluated only if the check fails, and then got has a first
      // element.
      EXPECT_TRUE(got.empty()) << got[0];
    } else {
      EXPECT_EQ(got, (std::vector<std::string>{c.want}));
    }
  }
}

TEST(EpochCompare, LockTimesAtTheTopStepAreEqual) {
  GnssSVEpoch a, b;
  // 524289 and 600000 both lie at or above LockTimeTop, so they count as equal. Below, 10000 is
  // under it, and one side under it is enough for a finding.
  PutSignal(a, 5, 3, 1, {.lkt = 524289});
  PutSignal(b, 5, 3, 1, {.lkt = 600000});
  EXPECT_TRUE(Findings(a, b).empty());
  a.Reset();
  PutSignal(a, 5, 3, 1, {.lkt = 10000});
  PutSignal(b, 5, 3, 1, {.lkt = 524289});
  EXPECT_EQ(Findings(a, b), (std::vector<std::string>{"[G03]观测值差异,1C(LkT) 10000!=524289"}));
}

// The first satellite is equal on both sides and stays silent. G03 joins two findings in one text:
// slot 1 lacks its pseudorange on the right, and slot 2 differs by 100 - 50 = 50. G04 is absent on
// the right, and the entries found only there produce nothing.
TEST(EpochCompare, SatellitesAndSlotsOfTheLeftSideOnly) {
  GnssSVEpoch a, b;
  PutSignal(a, 1, 20, 1, {});
  PutSignal(a, 5, 3, 1, {});
  PutSignal(a, 5, 3, 2, {.ph = 0});  // pseudorange only: compared, never "missing"
  PutSignal(a, 5, 4, 1, {});
  PutSignal(a, 7, 2, 4, {});
  PutSignal(b, 1, 20, 1, {});
  PutSignal(b, 5, 3, 1, {.ps = 0});
  PutSignal(b, 5, 3, 2, {.ps = 50, .ph = 0});
  PutSignal(b, 5, 3, 5, {});  // right-only slot, satellite and system
  PutSignal(b, 5, 9, 1, {});
  PutSignal(b, 6, 1, 1, {});
  PutSignal(b, 7, 2, 4, {.half = 1});
  EXPECT_EQ(Findings(a, b),
            (std::vector<std::string>{
                "[G03]观测值差异,频点[1C]缺失C/L/S:       100.000       200.000  45.00,C1S:100.0000-50.0000=50.0000",
                "[G04]缺失卫星观测数据", "[W02]观测值差异,5I(HalfAmb) 0!=1"}));
}

// Records every call of CompareFunc as "left right slot".
class CompareFuncTest : public testing::Test {
 protected:
  // The right side lacks G05 altogether and signal 1 of G03, so the calls cover a missing
  // satellite and a missing signal. System 6 comes after system 5 to show where a stop takes
  // effect.
  CompareFuncTest() {
    PutSignal(left, 5, 3, 1, {});
    PutSignal(left, 5, 3, 2, {.ps = 111, .lli = 1});
    PutSignal(left, 5, 5, 1, {});
    PutSignal(left, 5, 7, 1, {});
    PutSignal(left, 6, 10, 1, {});
    PutSignal(right, 5, 3, 2, {.ps = 222, .ph = 0, .dop = 3, .cnr = 33, .lkt = 44, .half = 1, .lli = 1});
    PutSignal(right, 5, 7, 1, {});
    PutSignal(right, 6, 10, 1, {});
  }

  // Runs CompareFunc; stopAt is the call (as text) that answers false.
  std::vector<std::string> Run(const std::string& stopAt) {
    std::vector<std::string> calls;
    left.CompareFunc(right, [&](const GnssSVObs& l, const GnssSVObs* r, GnssSVSignal* ls, GnssSVSignal* rs) {
      // The two signal pointers are either both null, in the satellite call, or both set.
      EXPECT_EQ(ls == nullptr, rs == nullptr);
      std::string call = corekit::Sprintf("%s %s %d", l.GetPrnCode(), r ? r->GetPrnCode() : "-",
                                          ls ? ls->SigId : 0);
      // The call is recorded before it is compared, so the one that answers false is the last
      // entry of its system.
      calls.push_back(call);
      return call != stopAt;
    });
    return calls;
  }

  GnssSVEpoch left, right;
};

TEST_F(CompareFuncTest, VisitsEveryLeftSatelliteAndSlot) {
  // Slot 0 marks the satellite call that precedes the signals. G05 has no partner and gets that
  // call alone, while G03 signal 1 is visited although the right side lacks it.
  EXPECT_EQ(Run(""), (std::vector<std::string>{"G03 G03 0", "G03 G03 1", "G03 G03 2", "G05 - 0", "G07 G07 0",
                                               "G07 G07 1", "S10 S10 0", "S10 S10 1"}));
}

TEST_F(CompareFuncTest, FalseEndsTheSystemOnly) {
  // The stop comes once from a signal call, twice from a satellite call with a partner and once
  // from one without. Stopping at G03 skips G05 and G07, but S10 still runs because it belongs to
  // the next system.
  const struct {
    const char* stopAt;
    std::vector<std::string> want;
  } cases[] = {
      {"G03 G03 1", {"G03 G03 0", "G03 G03 1", "S10 S10 0", "S10 S10 1"}},
      {"G03 G03 0", {"G03 G03 0", "S10 S10 0", "S10 S10 1"}},
      {"G05 - 0", {"G03 G03 0", "G03 G03 1", "G03 G03 2", "G05 - 0", "S10 S10 0", "S10 S10 1"}},
      {"S10 S10 0", {"G03 G03 0", "G03 G03 1", "G03 G03 2", "G05 - 0", "G07 G07 0", "G07 G07 1", "S10 S10 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stopAt);
    EXPECT_EQ(Run(c.stopAt), c.want);
  }
}

TEST_F(CompareFuncTest, SignalsOfBothSides) {
  int seen = 0;
  left.CompareFunc(right, [&](const GnssSVObs&, const GnssSVObs*, GnssSVSignal* ls, GnssSVSignal* rs) {
    // The null test has to come first, since satellite calls pass no signals. Returning true keeps
    // the walk going until the wanted signal turns up.
    if (!ls || ls->SatId != 3 || ls->SigId != 2) return true;
    seen++;
    EXPECT_EQ(ls->PsV, 111);
    EXPECT_EQ(ls->LLI, 0);  // the left side as RangeSignal gives it
    EXPECT_EQ(rs->NaviSys, 5);
    EXPECT_EQ(rs->SatId, 3);
    EXPECT_EQ(rs->SigId, 2);
    EXPECT_EQ(rs->PsV, 222);
    EXPECT_EQ(rs->PhV, 0);
    EXPECT_EQ(rs->Doppler, 3);
    EXPECT_EQ(rs->Cnr, 33);
    EXPECT_EQ(rs->LkT, 44);
    EXPECT_EQ(rs->LLI, 1);
    EXPECT_EQ(rs->HalfAmb, 0);
    EXPECT_EQ(rs->GetSignalCode(), "1S");
    return true;
  });
  // Without this count the test would pass even if the callback never reached the signal.
  EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace gnss
