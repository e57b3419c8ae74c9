/*
 * Checks the satellite counts and signal lists of an epoch as exact texts, trailing blanks
 * included. Satellites made with SetRoughR alone are counted but have no labels, while PutSignal
 * also gives a slot data. The BeiDou split after satellite 16 runs through the tests.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "corekit/format.h"
#include "hux/goutils/gnss/gnss_sv_epoch.h"
#include "hux/goutils/gnss/sv_epoch_testing.h"

namespace gnss {
namespace {

// One slot with data per (system, satellite, slot).
void PutAll(GnssSVEpoch& e, std::initializer_list<std::array<int, 3>> cells) {
  for (const auto& c : cells) {
    PutSignal(e, static_cast<uint8_t>(c[0]), static_cast<uint16_t>(c[1]), static_cast<uint8_t>(c[2]));
  }
}

TEST(EpochStats, SatelliteCounts) {
  // The two texts differ only in the BeiDou total, which StatSatNum writes even for an empty
  // epoch.
  const struct {
    const char* name;
    std::vector<std::pair<uint8_t, uint16_t>> sats;
    const char* num;
    const char* text;
  } cases[] = {
      {"empty", {}, "C:0 ", ""},
      {"gps only", {{5, 1}, {5, 9}}, "C:0 G:2 ", "G:2 "},
      {"generations split at 16", {{1, 16}, {1, 17}}, "C2:1 C3:1 C:2 ", "C2:1 C3:1 "},
      {"third generation only", {{1, 30}}, "C3:1 C:1 ", "C3:1 "},
      {"every system in code order",
       {{7, 1}, {6, 20}, {5, 3}, {5, 4}, {4, 2}, {3, 11}, {2, 7}, {1, 2}},
       "C2:1 C:1 R:1 E:1 J:1 G:2 S:1 W:1 ",
       "C2:1 R:1 E:1 J:1 G:2 S:1 W:1 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GnssSVEpoch e;
    // A range of 0 still creates the satellite, and that is all the counts need.
    for (auto [sys, id] : c.sats) e.SetRoughR(sys, id, 0, 0);
    EXPECT_EQ(e.StatSatNum(), c.num);
    EXPECT_EQ(e.StatSatText(), c.text);
  }
}

TEST(EpochStats, CountsOfTwentyBeiDouAndTenGps) {
  GnssSVEpoch e;
  for (uint16_t id = 1; id <= 5; id++) e.SetRoughR(1, id, 0, 0);
  // Leaves out 6 to 16, so the generations have 5 and 15 satellites.
  for (uint16_t id = 17; id <= 31; id++) e.SetRoughR(1, id, 0, 0);
  for (uint16_t id = 1; id <= 10; id++) e.SetRoughR(5, id, 0, 0);
  EXPECT_EQ(e.StatSatNum(), "C2:5 C3:15 C:20 G:10 ");
  EXPECT_EQ(e.StatNaviSatNum(1), 20);
  EXPECT_EQ(e.StatNaviSatNum(5), 10);
  EXPECT_EQ(e.StatNaviSatNum(2), 0);
  // 0 and 8 lie just outside the system codes 1 to 7.
  EXPECT_EQ(e.StatNaviSatNum(0), 0);
  EXPECT_EQ(e.StatNaviSatNum(8), 0);
}

TEST(EpochStats, SignalLists) {
  GnssSVEpoch e;
  PutAll(e, {{5, 1, 1}, {5, 1, 12}, {5, 2, 1}, {5, 2, 12}});
  e.SetRoughR(5, 3, 0, 0);  // no data: no labels
  EXPECT_EQ(e.StatSignal(), "G:1C(1) 2W(12)  ");

  // Satellite 5 gets slot 7 before slot 1, yet 2I(1) is listed first, as signals are walked in
  // slot order. The GPS signals put in above are still there.
  PutAll(e, {{1, 5, 7}, {1, 5, 1}, {1, 6, 1}, {1, 30, 1}, {1, 30, 26}, {7, 2, 3}, {2, 4, 11}});
  EXPECT_EQ(e.StatSignal(), "C2:2I(1) 7I(7)  C3:2I(1) 1S(26)  R:2C(11)  G:1C(1) 2W(12)  W:(3)  ");
  EXPECT_EQ(GnssSVEpoch().StatSignal(), "");
}

TEST(EpochStats, FirstAppearancesOfSignals) {
  GnssSVEpoch e;
  // Satellite 31 and the second GPS satellite repeat known labels, so 2I(1) on 31 and 1C(1) on the
  // latter cause no call.
  PutAll(e, {{1, 5, 1}, {1, 30, 1}, {1, 31, 1}, {5, 1, 1}, {5, 2, 1}, {5, 2, 21}, {6, 1, 1}});
  std::vector<std::string> calls;
  e.StatSignalEx([&](uint8_t sys, const std::string& label, std::string_view code, uint8_t slot, int kind) {
    calls.push_back(corekit::Sprintf("%d %s %s %d %d", sys, label, code, slot, kind));
  });
  EXPECT_EQ(calls, (std::vector<std::string>{"1 2I(1) 2I 1 2", "1 2I(1) 2I 1 0", "1 2I(1) 2I 1 3",
                                             "5 1C(1) 1C 1 0", "5 5I(21) 5I 21 0", "6 1C(1) 1C 1 0"}));
}

}  // namespace
}  // namespace gnss
