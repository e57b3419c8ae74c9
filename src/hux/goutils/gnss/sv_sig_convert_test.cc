/*
 * Checks the signal id tables, the BeiDou switches and the conversion of one cell into a signal.
 * The table test compares both directions with a separately written list of pairs and then sweeps
 * the remaining ids for stray entries. The conversion tests start from one complete GPS cell,
 * alter the fields a case is about, and compare the result with values worked out from the same
 * inputs. Between them they cover both hooks, set and empty, and the fallbacks behind them.
 */
#include "hux/goutils/gnss/sv_sig_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>

#include "hux/goutils/gnss/gnss_sv_codes.h"
#include "hux/goutils/gnss/msm_values.h"
#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/signal_tables.h"

namespace gnss {
namespace {

// Kept apart from the tables under test, so a wrong row there shows up as a mismatch; code also
// ties the slot to its observation code.
struct Pair {
  uint8_t sys, rtcm, slot;
  const char* code;
};

// Every MSM signal id with an epoch slot, with the slot's observation code.
const Pair kPairs[] = {
    {1, 2, 1, "2I"},   {1, 3, 2, "2Q"},   {1, 4, 3, "2X"},   {1, 8, 4, "6I"},   {1, 9, 5, "6Q"},
    {1, 10, 6, "6X"},  {1, 14, 7, "7I"},  {1, 15, 8, "7Q"},  {1, 16, 9, "7X"},  {1, 22, 10, "5D"},
    {1, 23, 11, "5P"}, {1, 24, 12, "5X"}, {1, 25, 13, "7D"}, {1, 30, 29, "1D"}, {1, 31, 30, "1P"},
    {1, 32, 31, "1X"}, {2, 2, 1, "1C"},   {2, 3, 2, "1P"},   {2, 8, 11, "2C"},  {2, 9, 12, "2P"},
    {3, 2, 3, "1C"},   {3, 3, 1, "1A"},   {3, 4, 2, "1B"},   {3, 5, 4, "1X"},   {3, 6, 5, "1Z"},
    {3, 8, 23, "6C"},  {3, 9, 21, "6A"},  {3, 10, 22, "6B"}, {3, 11, 24, "6X"}, {3, 12, 25, "6Z"},
    {3, 14, 9, "7I"},  {3, 15, 10, "7Q"}, {3, 16, 11, "7X"}, {3, 18, 12, "8I"}, {3, 19, 13, "8Q"},
    {3, 20, 14, "8X"}, {3, 22, 6, "5I"},  {3, 23, 7, "5Q"},  {3, 24, 8, "5X"},  {4, 2, 1, "1C"},
    {4, 9, 27, "6D"},  {4, 10, 28, "6P"}, {4, 11, 29, "6X"}, {4, 15, 12, "2S"}, {4, 16, 13, "2L"},
    {4, 17, 14, "2X"}, {4, 22, 21, "5I"}, {4, 23, 22, "5Q"}, {4, 24, 23, "5X"}, {4, 30, 3, "1S"},
    {4, 31, 4, "1L"},  {4, 32, 5, "1X"},  {5, 2, 1, "1C"},   {5, 3, 5, "1P"},   {5, 4, 6, "1W"},
    {5, 8, 11, "2C"},  {5, 9, 15, "2P"},  {5, 10, 12, "2W"}, {5, 15, 16, "2S"}, {5, 16, 13, "2L"},
    {5, 17, 14, "2X"}, {5, 22, 21, "5I"}, {5, 23, 22, "5Q"}, {5, 24, 23, "5X"}, {5, 30, 2, "1S"},
    {5, 31, 3, "1L"},  {5, 32, 4, "1X"},  {6, 2, 1, "1C"},   {6, 22, 21, "5I"}, {6, 23, 22, "5Q"},
    {6, 24, 23, "5X"},
};

// The first loop proves that each listed pair maps both ways and records its keys in the two sets.
// The sweep then uses those sets as the complete list of allowed entries, so an extra row in the
// tables fails just as a missing one does.
TEST(SvSigConvert, SignalIdTablesAreExactInverses) {
  std::set<std::tuple<int, int>> fromRtcm, toRtcm;
  for (const Pair& p : kPairs) {
    SCOPED_TRACE(testing::Message() << "sys " << int(p.sys) << " id " << int(p.rtcm));
    EXPECT_EQ(GnssSvSigIdFromRtcmSigID(p.sys, p.rtcm), p.slot);
    EXPECT_EQ(GnssSvSigId2RtcmSigID(p.sys, p.slot), p.rtcm);
    EXPECT_EQ(GnssSvSigId2Code(p.sys, p.slot), p.code);
    fromRtcm.insert({p.sys, p.rtcm});
    toRtcm.insert({p.sys, p.slot});
  }
  // Nothing beyond the listed pairs, for every system code (the seventh
  // and unknown ones included) and ids past the range.
  for (int sys = 0; sys <= 9; ++sys) {
    // Runs over every value a uint8_t can hold, so ids such as 33 and 255, which lie past the end
    // of the arrays, must come back as 0.
    for (int id = 0; id <= 255; ++id) {
      SCOPED_TRACE(testing::Message() << "sys " << sys << " id " << id);
      const auto s = static_cast<uint8_t>(sys), v = static_cast<uint8_t>(id);
      const uint8_t slot = GnssSvSigIdFromRtcmSigID(s, v), back = GnssSvSigId2RtcmSigID(s, v);
      EXPECT_EQ(slot != 0, fromRtcm.count({sys, id}) == 1);
      EXPECT_EQ(back != 0, toRtcm.count({sys, id}) == 1);
      if (slot != 0) {
        EXPECT_EQ(GnssSvSigId2RtcmSigID(s, slot), v);
      }
      // Here v is read as a slot, so the round trip starts from the other side: slot to MSM id and
      // back.
      if (back != 0) {
        EXPECT_EQ(GnssSvSigIdFromRtcmSigID(s, back), v);
      }
    }
  }
}

// Each id is fed to both switches, as an MSM id to the decoding one and as a slot to the encoding
// one. In {1, 30, 29, 31}, MSM id 30 decodes to slot 29, while slot 30 encodes to MSM id 31; the
// two results are unrelated.
TEST(SvSigConvert, BeiDouMappings) {
  const struct {
    uint8_t sys, id, fromRtcm, toRtcm;
  } cases[] = {
      {1, 7, 29, 0},   {1, 30, 29, 31},  {1, 31, 29, 31}, {1, 19, 10, 0},  {1, 22, 10, 0},
      {1, 23, 10, 0},  {1, 20, 13, 0},  {1, 10, 0, 23},  {1, 11, 0, 23},  {1, 13, 0, 25},
      {1, 29, 0, 31},  {1, 2, 0, 0},    {1, 1, 0, 0},    {1, 25, 0, 0},   {1, 32, 0, 0},
      // Other systems are left to the table.
      {5, 30, 0, 0},   {5, 10, 0, 0},   {3, 23, 0, 0},   {7, 31, 0, 0},   {0, 7, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "sys " << int(c.sys) << " id " << int(c.id));
    EXPECT_EQ(OnSingalConvertFromRtcm(c.sys, c.id), c.fromRtcm);
    EXPECT_EQ(OnSingalConvert2RtcmQx(c.sys, c.id), c.toRtcm);
  }
}

// A cell with pseudorange, phase and rate all present, so a case needs to change only what it
// tests. Signal id 2 lands in GPS slot 1. The conversion tests repeat some of these numbers in
// their expected values, so a change here must be carried over to them.
RtcmRawSatSigObs GpsL1Cell() {
  RtcmRawSatSigObs c;
  c.NaviSys = NaviSysGPS;
  c.SatId = 12;
  c.SigId = 2;
  c.RoughRR = 75 * LightMs + 100 * RoughRangeUnit;
  c.RoughPRR = 500;
  c.PsRng0 = 12.5;
  c.PhRng0 = -3.25;
  c.PhaRR = 1234;
  c.LktV = 7;
  c.HalfAmb = 1;
  c.Cnr = 44.5f;
  return c;
}

// Covers each observable going missing on its own: a marker in one fine field zeroes that output
// and leaves the others as they were. A missing fine rate gives a Doppler of 0 even though the
// rough rate is still 500.
TEST(SvSigConvert, CellToSignal) {
  const double l1 = 1575.42e6, c0 = GpsL1Cell().RoughRR;
  // The fine rate counts in steps of 0.0001, so 1234 adds 0.1234 to the rough 500, giving
  // 500.1234.
  const double rate = 500 + 1234 * 0.0001;
  const struct {
    const char* name;
    void (*edit)(RtcmRawSatSigObs&);
    Func_GetFreq freq;
    double ps, ph, dop;
  } cases[] = {
      {"values", [](RtcmRawSatSigObs&) {}, nullptr, c0 + 12.5, (c0 - 3.25) * l1 / SpeedOfLight,
       rate * l1 / SpeedOfLight},
      {"no pseudorange", [](RtcmRawSatSigObs& c) { c.PsRng0 = NoPsRng; }, nullptr, 0,
       (c0 - 3.25) * l1 / SpeedOfLight, rate * l1 / SpeedOfLight},
      {"no phase", [](RtcmRawSatSigObs& c) { c.PhRng0 = NoPhRng; }, nullptr, c0 + 12.5, 0, rate * l1 / SpeedOfLight},
      {"no fine rate", [](RtcmRawSatSigObs& c) { c.PhaRR = -16384; }, nullptr, c0 + 12.5,
       (c0 - 3.25) * l1 / SpeedOfLight, 0},
      {"zero rate", [](RtcmRawSatSigObs& c) { c.RoughPRR = 0, c.PhaRR = 0; },
       [](uint8_t, uint16_t, uint8_t) { return 1.5e9; }, c0 + 12.5, (c0 - 3.25) * l1 / SpeedOfLight, 0},
      {"hook answering 0", [](RtcmRawSatSigObs&) {}, [](uint8_t, uint16_t, uint8_t) { return 0.0; }, c0 + 12.5,
       (c0 - 3.25) * l1 / SpeedOfLight, rate * l1 / SpeedOfLight},
      // The hook sets the Doppler's frequency only; the phase keeps the
      // signal's own wavelength.
      {"hook frequency", [](RtcmRawSatSigObs&) {}, [](uint8_t, uint16_t, uint8_t) { return 1.5e9; }, c0 + 12.5,
       (c0 - 3.25) * l1 / SpeedOfLight, rate * 1.5e9 / SpeedOfLight},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh cell for each case keeps one edit from leaking into the next.
    RtcmRawSatSigObs cell = GpsL1Cell();
    c.edit(cell);
    GnssSVSignal sig;
    GnssSvSignalFromRtcmRawSatSigObs(cell, sig, c.freq, nullptr);
    EXPECT_EQ(sig.NaviSys, NaviSysGPS);
    EXPECT_EQ(sig.SatId, 12);
    EXPECT_EQ(sig.SigId, 1);
    EXPECT_DOUBLE_EQ(sig.PsV, c.ps);
    EXPECT_DOUBLE_EQ(sig.PhV, c.ph);
    EXPECT_DOUBLE_EQ(sig.Doppler, c.dop);
    EXPECT_FLOAT_EQ(sig.Cnr, 44.5f);
    EXPECT_EQ(sig.HalfAmb, 1);
    EXPECT_EQ(sig.LkT, 4095);  // indicator 7: 2^12 - 1 ms
    EXPECT_EQ(sig.LLI, 0);
  }
}

// Shows the order of hook and table. BeiDou id 23 gives slot 11 from the table but 10 with the
// hook, and id 7 has a slot only through the hook. BeiDou id 2 and GPS id 30 get 0 from the hook
// and fall back to the table. Where neither knows the id, as for GPS id 5, the slot stays 0.
TEST(SvSigConvert, CellSlotsFromTableOrHook) {
  const struct {
    uint8_t sys, id;
    bool hook;
    uint8_t slot;
  } cases[] = {
      {NaviSysBDS, 23, false, 11}, {NaviSysBDS, 23, true, 10}, {NaviSysBDS, 7, false, 0},
      {NaviSysBDS, 7, true, 29},   {NaviSysBDS, 2, true, 1},   {NaviSysGPS, 5, false, 0},
      {NaviSysGPS, 30, true, 2},   {NaviSysGAL, 2, false, 3},  {NaviSysGLO, 8, false, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "sys " << int(c.sys) << " id " << int(c.id) << " hook " << c.hook);
    RtcmRawSatSigObs cell = GpsL1Cell();
    cell.NaviSys = c.sys;
    cell.SatId = 3;
    cell.SigId = c.id;
    GnssSVSignal sig;
    GnssSvSignalFromRtcmRawSatSigObs(cell, sig, nullptr, c.hook ? Func_SigConvert(OnSingalConvertFromRtcm) : nullptr);
    EXPECT_EQ(sig.SigId, c.slot);
  }
}

// With channel 5 the expected frequency is 1602 MHz + 2.8125 MHz = 1604.8125 MHz, and both phase
// and Doppler must use it.
TEST(SvSigConvert, GlonassCellUsesItsChannel) {
  // GLONASS slot 3 is channel 5 (L1 1602 MHz + 5 x 562.5 kHz); the
  // frequency hook is asked with the epoch slot, not the MSM id.
  RtcmRawSatSigObs cell = GpsL1Cell();
  cell.NaviSys = NaviSysGLO;
  cell.SatId = 3;
  int k = 0;
  ASSERT_TRUE(GloChannel(3, &k));
  const double f = 1602e6 + k * 562.5e3;
  // Starts at 0, which is no slot, so the later check for 1 also proves that the hook was called.
  // That call depends on the cell's rate being nonzero.
  uint8_t askedSlot = 0;
  GnssSVSignal sig;
  GnssSvSignalFromRtcmRawSatSigObs(
      cell, sig,
      [&](uint8_t sys, uint16_t sat, uint8_t slot) {
        EXPECT_EQ(sys, NaviSysGLO);
        EXPECT_EQ(sat, 3);
        askedSlot = slot;
        // Answering 0 hands the choice back to the cell's own frequency, so the Doppler check
        // below tests the channel and not the hook.
        return 0.0;
      },
      nullptr);
  EXPECT_EQ(askedSlot, 1);
  EXPECT_DOUBLE_EQ(sig.PhV, (cell.RoughRR - 3.25) * f / SpeedOfLight);
  EXPECT_DOUBLE_EQ(sig.Doppler, (500 + 0.1234) * f / SpeedOfLight);
}

}  // namespace
}  // namespace gnss
