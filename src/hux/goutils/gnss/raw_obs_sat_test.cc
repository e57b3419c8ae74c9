/*
 * Checks the satellite record's split into rough and fine values, its cycle offsets, presence
 * rules, comparison and dumps, and that the pool hands records back cleared. Expected values are
 * worked out from the unit and wavelength, or set straight into the arrays to bypass the setters.
 * System 5 prints as G, with signal 2 as 1C and signal 4 as 1W.
 */
#include "hux/goutils/gnss/raw_obs_sat.h"

#include <gtest/gtest.h>

#include <cmath>

#include "hux/goutils/gnss/msm_values.h"
#include "hux/goutils/gnss/obs_vars.h"
#include "hux/goutils/gnss/raw_obs_pool.h"
#include "hux/goutils/gnss/signal_tables.h"

namespace gnss {
namespace {

constexpr double kU = RoughRangeUnit;

// Builds the expected mask from signal ids, with id 2 at bit 30, apart from the slot arithmetic in
// FillSignMask.
uint32_t SigBitsOf(std::initializer_list<int> ids) {
  uint32_t m = 0;
  for (int s : ids) m |= uint32_t{1} << (32 - s);
  return m;
}

TEST(RawObsSat, RoughRangeFromAPseudorange) {
  EXPECT_DOUBLE_EQ(CalcuRoughRR_V1(20000000), std::round(20000000 / kU) * kU);
  EXPECT_DOUBLE_EQ(CalcuRoughRR_V1(12 * kU + 0.4 * kU), 12 * kU);
  // 0.49996 of a unit above 12 rounds to 12.5000 first and then up.
  EXPECT_DOUBLE_EQ(CalcuRoughRR_V1(12.49996 * kU), 13 * kU);
  EXPECT_DOUBLE_EQ(CalcuRoughRR_V1(12.49994 * kU), 12 * kU);
  EXPECT_EQ(CalcuRoughRR_V1(0), 0);
}

TEST(RawObsSat, PseudorangesSplitAroundTheRoughRange) {
  RtcmRawObsSat r;
  r.SetPsPng(2, 20000000);
  EXPECT_DOUBLE_EQ(r.RoughRR, std::round(20000000 / kU) * kU);
  EXPECT_NEAR(r.PsRngV[1], 20000000 - r.RoughRR, 1e-6);
  // The nearest multiple is at most half a unit away, about 146.4 m.
  EXPECT_LE(std::fabs(r.PsRngV[1]), kU / 2);
  EXPECT_DOUBLE_EQ(r.GetPsPng(2), 20000000);
  r.SetPsPng(15, 20000000 + 320);  // 298.5 m from the rough range
  EXPECT_EQ(r.PsRngV[14], NoPsRng);
  EXPECT_EQ(r.GetPsPng(15), 0);
  // The stored marker is not 0, so signals 3 and 15 are still listed as present below although
  // they read as 0.
  r.SetPsPng(3, 0);
  EXPECT_EQ(r.PsRngV[2], NoPsRng);
  // Present through its CNR alone, so its pseudorange reads as the bare rough range.
  r.PsRngV[4] = 0;
  r.Cnr[4] = 1;
  EXPECT_DOUBLE_EQ(r.GetPsPng(5), r.RoughRR);
  EXPECT_EQ(r.ExtractSigs(), (std::vector<uint8_t>{2, 3, 5, 15}));
  EXPECT_EQ(r.FillSignMask(0), SigBitsOf({2, 3, 5, 15}));
}

TEST(RawObsSat, PhaseWithoutOffsets) {
  RtcmRawObsSat r;
  r.Satid = 7;
  r.RoughRR = 70000 * kU;
  const double wl = SpeedOfLight / 1575.42e6;
  uint8_t lli = 0;
  // The phase is about 439 km from the rough range here; with no offsets it is kept whole and lli
  // stays as it was.
  r.SetPhPngEx(5, 2, 1.1e8, lli, nullptr, wl);
  EXPECT_DOUBLE_EQ(r.PhRngV[1], 1.1e8 * wl - r.RoughRR);
  EXPECT_EQ(lli, 0);
  EXPECT_NEAR(r.GetPhPng(5, 2), 1.1e8, 1e-6);
  r.SetPhPngEx(5, 2, 5, lli, nullptr, 0);
  EXPECT_EQ(r.PhRngV[1], NoPhRng);
  EXPECT_EQ(r.GetPhPng(5, 2), 0);
  // The carrier's wavelength unless a function gives one.
  r.SetPhPng(5, 2, 1.1e8, lli, nullptr, nullptr);
  EXPECT_DOUBLE_EQ(r.PhRngV[1], 1.1e8 * wl - r.RoughRR);
  r.SetPhPng(5, 2, 10, lli, nullptr, [](uint8_t, uint8_t, uint8_t) { return 2.0; });
  EXPECT_DOUBLE_EQ(r.PhRngV[1], 20 - r.RoughRR);
}

TEST(RawObsSat, PhaseOffsetsKeepTheFinePhaseSmall) {
  RtcmRawObsSat r;
  r.Satid = 9;
  r.RoughRR = 1000 * kU;
  RtcmObsVars vars;
  const double wl = 0.19;
  uint8_t lli = 0;
  // Gives the phase that lies d metres from the rough range, so the offset cases below can be
  // written in metres.
  const auto cyclesFor = [&](double d) { return (d + r.RoughRR) / wl; };
  r.SetPhPngEx(5, 2, cyclesFor(5000), lli, &vars, wl);
  const double f1 = vars.GetCp(5, 9, 2);
  EXPECT_DOUBLE_EQ(f1, std::round(5000 / wl) * wl);
  EXPECT_EQ(lli, 1);
  EXPECT_LE(std::fabs(r.PhRngV[1]), wl / 2 + 1e-9);
  // lli is both input and output. Left at 1 it would force a new offset and hide whether the
  // distance check did.
  lli = 0;
  r.SetPhPngEx(5, 2, cyclesFor(5500), lli, &vars, wl);  // within 1171 m of the offset
  EXPECT_EQ(lli, 0);
  EXPECT_DOUBLE_EQ(vars.GetCp(5, 9, 2), f1);
  EXPECT_NEAR(r.PhRngV[1], 5500 - f1, 1e-6);
  // 7000 is 1999.96 m from the offset of 5000.04, so a new one of 36842 cycles or 6999.98 m is
  // taken.
  r.SetPhPngEx(5, 2, cyclesFor(7000), lli, &vars, wl);  // drifted past 1171 m
  EXPECT_EQ(lli, 1);
  EXPECT_NE(vars.GetCp(5, 9, 2), f1);
  lli = 0;
  r.SetPhPngEx(5, 2, 0, lli, &vars, wl);  // no phase: the next one picks anew
  EXPECT_EQ(r.PhRngV[1], NoPhRng);
  // The offset of 6999.98 would still have fitted this phase; lli becomes 1 because the phase of 0
  // replaced it.
  r.SetPhPngEx(5, 2, cyclesFor(7000), lli, &vars, wl);
  EXPECT_EQ(lli, 1);
  EXPECT_LE(std::fabs(r.PhRngV[1]), wl / 2 + 1e-9);
  // A first offset of 0 stays while the phase is near the rough range.
  RtcmObsVars fresh;
  lli = 0;
  r.SetPhPngEx(5, 3, cyclesFor(1000), lli, &fresh, wl);
  EXPECT_EQ(lli, 0);
  EXPECT_NEAR(r.PhRngV[2], 1000, 1e-6);
}

TEST(RawObsSat, RatesLocksAndReset) {
  RtcmRawObsSat r;
  r.Satid = 4;
  r.MsmType = 7;
  r.LLI[0] = 1;
  r.RoughPRR = 100;
  r.SetPhRR(5, 2, 100.01234);
  EXPECT_EQ(r.PhaRR[1], 123);
  EXPECT_DOUBLE_EQ(r.GetPhRR(5, 2), 100.0123);
  // The difference is 20000 counts against a limit of 16383.
  r.SetDop(5, 3, 102);  // 2 m/s past the rough rate is beyond DF404
  EXPECT_EQ(r.PhaRR[2], -16384);
  EXPECT_EQ(r.GetDop(5, 3), 0);
  // The CNR makes signal 2 present. Signal 3 has no more than a rate, which IsValid does not look
  // at, so SetLockTV passes it by.
  r.Cnr[1] = 40;
  r.SetLockTV(9);
  EXPECT_EQ(r.LkTV[1], 9);
  EXPECT_EQ(r.LkTV[2], 0);  // not present
  EXPECT_FALSE(r.IsValidSignal(0));
  r.SetCnr(40, 1);  // out of range: ignored
  r.Reset();
  EXPECT_EQ(r.Satid, 0);
  EXPECT_EQ(r.PhaRR[1], 0);
  EXPECT_EQ(r.Cnr[1], 0);
  EXPECT_EQ(r.MsmType, 7);
  EXPECT_EQ(r.LLI[0], 1);
}

TEST(RawObsSat, CompareAndDumps) {
  RtcmRawObsSat a, b;
  a.Satid = b.Satid = 12;
  a.RoughRR = b.RoughRR = 75000 * kU;
  a.PsRngV[1] = 1.5;
  a.Cnr[1] = 44;
  a.PsRngV[3] = 2.5;
  b.PsRngV[1] = 1.5;
  int calls = 0;
  // Signal 2 matches and the walk goes on; at signal 4 b holds 0, so the rough range is compared
  // with one 2.5 m longer and the walk ends.
  EXPECT_FALSE(a.Compare(5, b, [&](const GnssObsSign& x, const GnssObsSign& y) {
    ++calls;
    EXPECT_EQ(x.SigId, calls == 1 ? "1C" : "1W");
    return x.PsRng == y.PsRng;
  }));
  EXPECT_EQ(calls, 2);
  RtcmRawObsSat none;
  // With no signal present the callback is not run, so its true cannot show.
  EXPECT_FALSE(none.Compare(5, a, [](const GnssObsSign&, const GnssObsSign&) { return true; }));
  const GnssObsSign s = a.GetObsSign(5, 1);
  EXPECT_EQ(s.PrnId(), "G12");
  EXPECT_DOUBLE_EQ(s.PsRng, a.RoughRR + 1.5);
  EXPECT_EQ(s.Cnr, 44);

  utils::BytesBuilder raw;
  a.PrintRaw(5, raw);
  // Nothing separates the CNR from the next signal's code, so 44.00 runs straight into 1W.
  EXPECT_EQ(raw.String(), "G12\tRoughR  21957455.420 \t1C\t1.5000        0.0000        0         0         44.00"
                          "1W\t2.5000        0.0000        0         0         0.00\n");
  utils::BytesBuilder nothing;
  a.Print(0, nothing);
  a.PrintWithRaw(0, nothing);
  EXPECT_EQ(nothing.Len(), 0);
}

TEST(RawObsSatPool, RecordsComeBackCleared) {
  // Half of a bound of 1 rounds down to 0, so no thread cache is made and the records go through
  // the shared list.
  RtcmRawObsSatPool pool(1);
  std::unique_ptr<RtcmRawObsSat> r = pool.Get();
  r->Satid = 3;
  r->Cnr[0] = 5;
  RtcmRawObsSat* raw = r.get();
  pool.Put(std::move(r));
  pool.Put(NewRtcmRawObsSat());  // over the limit: freed
  EXPECT_EQ(pool.Idle(), 1u);
  std::unique_ptr<RtcmRawObsSat> again = pool.Get();
  EXPECT_EQ(again.get(), raw);
  EXPECT_EQ(again->Satid, 0);
  EXPECT_EQ(again->Cnr[0], 0);
}

}  // namespace
}  // namespace gnss
