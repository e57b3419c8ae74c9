/*
 * Pins the numeric conversions of the MSM fields at their limits and band edges, then checks how
 * one satellite signal record combines them. Expected values are mostly literals, so a changed
 * unit or rounding rule shows up here. The record test reuses a single object and changes fields
 * step by step, which makes its statement order matter.
 */
#include "hux/goutils/gnss/msm_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "hux/goutils/gnss/sat_sig_obs.h"
#include "hux/goutils/gnss/signal_tables.h"

namespace gnss {
namespace {

TEST(MsmValues, Units) {
  EXPECT_DOUBLE_EQ(RoughRangeUnit, 292.766072265625);
  EXPECT_DOUBLE_EQ(Df400Unit, 0.017869022965431212);
  EXPECT_DOUBLE_EQ(Df401Unit, 0.0005584069676697254);
  EXPECT_DOUBLE_EQ(Df406Unit, 0.00013960174191743135);
}

TEST(MsmValues, FineRangeCounts) {
  // 1 m / 0.017869 m is 55.96, which rounds to 56.
  EXPECT_EQ(PsRng1To0_DF400(1.0), 56);
  EXPECT_EQ(PsRng1To0_DF400(-1.0), -56);
  EXPECT_EQ(PsRng1To0_DF400(292.0), 16341);
  // The limit itself is accepted, although 16397 is above 16383, the top of a 15-bit field;
  // fitting the field's bits is checked in FineField.
  EXPECT_EQ(PsRng1To0_DF400(293), 16397);
  EXPECT_EQ(PsRng1To0_DF405(292.0), static_cast<int32_t>(std::round(292.0 / Df405Unit)));
  EXPECT_EQ(PhRng1To0_DF401(-1171), static_cast<int32_t>(std::round(-1171 / Df401Unit)));
  EXPECT_EQ(PhRng1To0_DF406(0.5 * Df406Unit), 1);  // halves away from zero
  EXPECT_EQ(PhRng1To0_DF406(-0.5 * Df406Unit), -1);

  struct Row {
    double x;
    int which;
    const char* text;
  };
  // Each converter gets one value outside its limit, and the whole message is compared, so number
  // format and field name are part of the contract.
  for (const Row& r : {Row{293.01, 0, "293.0100 out of psrng(Approx: ±292 m) ref: RTCM DF400"},
                       Row{-300, 1, "-300.0000 out of psrng(Approx: ±292 m) ref: RTCM DF405"},
                       Row{1171.5, 2, "1171.5000 out of phrng(Approx: ±1171 m) ref: RTCM DF401"},
                       Row{NAN, 3, "NaN out of phrng(Approx: ±1171 m) ref: RTCM DF406"}}) {
    SCOPED_TRACE(r.text);
    try {
      switch (r.which) {
        case 0: PsRng1To0_DF400(r.x); break;
        case 1: PsRng1To0_DF405(r.x); break;
        case 2: PhRng1To0_DF401(r.x); break;
        default: PhRng1To0_DF406(r.x); break;
      }
      ADD_FAILURE() << "accepted";
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), r.text);
    }
  }
}

TEST(MsmValues, LockTimeIndicators) {
  struct Row {
    int64_t ms;
    uint8_t df402;
  };
  // Pairs on both sides of a band edge: 63 ms is still 1 and 64 ms is already 2.
  for (const Row& r : {Row{-5, 0}, Row{31, 0}, Row{32, 1}, Row{63, 1}, Row{64, 2}, Row{262143, 13},
                       Row{262144, 14}, Row{524287, 14}, Row{524288, 15}}) {
    EXPECT_EQ(LockTime2Indicator(r.ms), r.df402) << r.ms;
  }
  EXPECT_EQ(LockTime2IndicatorMsm7(-1), 0);
  EXPECT_EQ(LockTime2IndicatorMsm7(63), 63);
  EXPECT_EQ(LockTime2IndicatorMsm7(64), 64);
  // 64 + ((127 - 64) >> 1) = 95, the last step of the first band; 128 ms opens the next one at 96.
  EXPECT_EQ(LockTime2IndicatorMsm7(127), 95);
  EXPECT_EQ(LockTime2IndicatorMsm7(128), 96);
  EXPECT_EQ(LockTime2IndicatorMsm7(67108863), 703);
  EXPECT_EQ(LockTime2IndicatorMsm7(67108864), 704);
  // Every DF407 indicator's minimum maps back to itself.
  for (uint16_t i = 0; i <= 704; ++i) {
    ASSERT_EQ(LockTime2IndicatorMsm7(LockIndicator2MsMsm7(i)), i) << i;
  }
  EXPECT_EQ(LockIndicator2MsMsm7(95), 126);
  EXPECT_EQ(LockIndicator2MsMsm7(96), 128);
  // Band 19, step 31: 2^25 + 31 x 2^20.
  EXPECT_EQ(LockIndicator2MsMsm7(703), 66060288);
  EXPECT_EQ(LockIndicator2MsMsm7(704), 67108864);
  EXPECT_EQ(LockIndicator2MsMsm7(705), 0);
  EXPECT_EQ(LockIndicator2Ms(0), 0);
  EXPECT_EQ(LockIndicator2Ms(1), 63);
  EXPECT_EQ(LockIndicator2Ms(14), 524287);
  EXPECT_EQ(LockIndicator2Ms(15), 524289);
  // 16 cannot be a DF402 value, so it is read as DF407, where indicators below 64 are the
  // milliseconds themselves.
  EXPECT_EQ(LockIndicator2Ms(16), 16);
  EXPECT_EQ(LockIndicator2Ms(96), 128);
}

TEST(MsmValues, GlonassChannelField) {
  EXPECT_EQ(Df419(26, 3), 10);
  EXPECT_EQ(Df419(26, -7), 0);
  EXPECT_EQ(Df419(3, 6), 13);             // the given channel over the slot's
  EXPECT_EQ(Df419(3, NoGloChannel), 12);  // slot 3: channel 5
  EXPECT_EQ(Df419(26, NoGloChannel), 15);  // none known
}

TEST(SatSigObs, GettersAndMarkers) {
  RtcmRawSatSigObs r;
  r.NaviSys = 5;
  r.SatId = 3;
  r.SigId = 2;
  r.RoughRR = 20000000;
  r.PsRng0 = 1.5;
  r.PhRng0 = -2.5;
  r.RoughPRR = -100;
  r.PhaRR = 1234;
  r.Cnr = 45.5f;
  r.LktV = 96;
  EXPECT_DOUBLE_EQ(r.GetPsRng(), 20000001.5);
  EXPECT_DOUBLE_EQ(r.WaveLength(), SpeedOfLight / 1575.42e6);
  EXPECT_DOUBLE_EQ(r.GetPhRng(), 19999997.5 / r.WaveLength());
  // -100 + 1234 x 0.0001 m/s.
  EXPECT_DOUBLE_EQ(r.GetPhRR(), -99.8766);
  EXPECT_DOUBLE_EQ(r.GetDoppler(), r.GetPhRR());
  EXPECT_EQ(r.GetLockTime(), 128);
  EXPECT_EQ(r.GetPrnCode(), "G03");
  EXPECT_EQ(r.String(), "G03 1C C  20000001.500  L 105100696.234  D       -99.877  S        45.500 ");
  EXPECT_EQ(r.StringWithRaw(),
            "G03 20000000.0000 1C C  20000001.500 (1.5000)  L 105100696.234 (-2.5000) D       -99.877  S        "
            "45.500 ");
  // Each marker makes its getter return 0 rather than the rough value plus a huge negative offset.
  r.PsRng0 = NoPsRng;
  r.PhRng0 = NoPhRng;
  r.PhaRR = InvalidDF404;
  EXPECT_EQ(r.GetPsRng(), 0);
  EXPECT_EQ(r.GetPhRng(), 0);
  EXPECT_EQ(r.GetPhRR(), 0);
  // Replaces the phase marker with a usable value, so that the zero phase below can only come from
  // the missing wavelength.
  r.PhRng0 = 0;
  r.NaviSys = 2;
  r.SatId = 30;  // no GLONASS channel for slot 30
  EXPECT_EQ(r.WaveLength(), 0);
  EXPECT_EQ(r.GetPhRng(), 0);
}

}  // namespace
}  // namespace gnss
