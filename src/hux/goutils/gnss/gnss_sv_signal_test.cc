/*
 * Pins down the less obvious behaviour of GnssSVSignal: what Reset leaves alone, how long a
 * looked-up code is kept, and which flag values count for RINEX.
 */
#include "hux/goutils/gnss/gnss_sv_signal.h"

#include <gtest/gtest.h>

namespace gnss {
namespace {

TEST(GnssSVSignal, ResetKeepsSystemLockTimeAndHalfCycle) {
  GnssSVSignal s{5, 12, 1, "1C", 2e7, 1e8, -300, 45, 1000, 1, 1};
  s.Reset();
  EXPECT_EQ(s.NaviSys, 5);
  EXPECT_EQ(s.LkT, 1000);
  EXPECT_EQ(s.HalfAmb, 1);
  EXPECT_EQ(s.SatId, 0);
  EXPECT_EQ(s.SigId, 0);
  EXPECT_EQ(s.SigCode, "");
  EXPECT_EQ(s.PsV, 0);
  EXPECT_EQ(s.PhV, 0);
  EXPECT_EQ(s.Doppler, 0);
  EXPECT_EQ(s.Cnr, 0);
  EXPECT_EQ(s.LLI, 0);
}

// Stricter than GnssSVObs::IsSignalValidIdx, which accepts a pseudorange or a phase alone.
TEST(GnssSVSignal, ValidNeedsPseudorangeAndPhase) {
  GnssSVSignal s;
  s.PsV = 2e7;
  EXPECT_FALSE(s.IsValid());
  s.PhV = 1e8;
  EXPECT_TRUE(s.IsValid());
  s.PsV = 0;
  EXPECT_FALSE(s.IsValid());
}

TEST(GnssSVSignal, SignalCodeIsLookedUpOnceAndKept) {
  GnssSVSignal s;
  s.NaviSys = 5;
  s.SigId = 21;
  EXPECT_EQ(s.GetSignalCode(), "5I");
  EXPECT_EQ(s.SigCode, "5I");
  // The slot changes without a Reset, so the kept 5I wins over slot 1's own 1C.
  s.SigId = 1;
  EXPECT_EQ(s.GetSignalCode(), "5I");
  s.Reset();
  s.SigId = 1;
  EXPECT_EQ(s.GetSignalCode(), "1C");
  s.Reset();
  s.SigId = 10;  // no code: looked up again next time
  EXPECT_EQ(s.GetSignalCode(), "");
  s.SigId = 11;
  EXPECT_EQ(s.GetSignalCode(), "2C");
}

TEST(GnssSVSignal, RinexLossOfLock) {
  // Flag values other than 1 count as not set: {2, 1} gives 0 + 2 = 2 and {1, 2} gives 1 + 0 = 1.
  const struct {
    uint8_t lli, half;
    int want;
    const char* text;
  } cases[] = {{0, 0, 0, " "}, {1, 0, 1, "1"}, {0, 1, 2, "2"}, {1, 1, 3, "3"}, {2, 0, 0, " "}, {2, 1, 2, "2"},
               {1, 2, 1, "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.lli) << "/" << int(c.half));
    GnssSVSignal s;
    s.LLI = c.lli;
    s.HalfAmb = c.half;
    EXPECT_EQ(s.GetRnxLLI(), c.want);
    EXPECT_EQ(s.GetRnxLLIStr(), c.text);
  }
}

TEST(GnssSVSignal, PrnCode) {
  GnssSVSignal s;
  s.NaviSys = 7;
  s.SatId = 3;
  EXPECT_EQ(s.GetPrnCode(), "W03");
}

}  // namespace
}  // namespace gnss
