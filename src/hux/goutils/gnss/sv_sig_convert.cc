/*
 * Translates signal ids between the MSM numbering and the epoch slots, and turns one decoded cell
 * into a signal. The pair rows of each system are expanded at compile time into two arrays, one
 * per direction, which the table lookups read. The BeiDou switches stand apart from those arrays:
 * a caller can pass one as the hook, and its nonzero answer wins over the table.
 */
#include "hux/goutils/gnss/sv_sig_convert.h"

#include <array>

#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/signal_tables.h"

namespace gnss {
namespace {

struct IdPair {
  uint8_t rtcm;
  uint8_t slot;
};

constexpr IdPair kBds[] = {{2, 1},   {3, 2},   {4, 3},   {8, 4},   {9, 5},   {10, 6},  {14, 7},  {15, 8},
                           {16, 9},  {22, 10}, {23, 11}, {24, 12}, {25, 13}, {30, 29}, {31, 30}, {32, 31}};
constexpr IdPair kGlo[] = {{2, 1}, {3, 2}, {8, 11}, {9, 12}};
constexpr IdPair kGal[] = {{2, 3},   {3, 1},   {4, 2},   {5, 4},   {6, 5},   {8, 23},  {9, 21},
                           {10, 22}, {11, 24}, {12, 25}, {14, 9},  {15, 10}, {16, 11}, {18, 12},
                           {19, 13}, {20, 14}, {22, 6},  {23, 7},  {24, 8}};
constexpr IdPair kQzs[] = {{2, 1},   {9, 27},  {10, 28}, {11, 29}, {15, 12}, {16, 13}, {17, 14},
                           {22, 21}, {23, 22}, {24, 23}, {30, 3},  {31, 4},  {32, 5}};
constexpr IdPair kGps[] = {{2, 1},   {3, 5},   {4, 6},   {8, 11},  {9, 15},  {10, 12}, {15, 16}, {16, 13},
                           {17, 14}, {22, 21}, {23, 22}, {24, 23}, {30, 2},  {31, 3},  {32, 4}};
constexpr IdPair kSbs[] = {{2, 1}, {22, 21}, {23, 22}, {24, 23}};

// Index 1 to 32 by id; system codes 0 to 6 (0 stays empty).
using IdMap = std::array<std::array<uint8_t, 33>, NaviSysSlots>;

struct IdTables {
  IdMap fromRtcm{};
  IdMap toRtcm{};
};

// One row fills both directions, so they stay inverses only while no id and no slot repeats within
// a system; a repeat would overwrite the earlier entry. The GPS row {3, 5} makes id 3 give slot 5
// and slot 5 give id 3.
template <size_t N>
constexpr void Add(IdTables& t, uint8_t sys, const IdPair (&rows)[N]) {
  for (const IdPair& r : rows) {
    t.fromRtcm[sys][r.rtcm] = r.slot;
    t.toRtcm[sys][r.slot] = r.rtcm;
  }
}

constexpr IdTables MakeTables() {
  IdTables t;
  Add(t, NaviSysBDS, kBds);
  Add(t, NaviSysGLO, kGlo);
  Add(t, NaviSysGAL, kGal);
  Add(t, NaviSysQZS, kQzs);
  Add(t, NaviSysGPS, kGps);
  Add(t, NaviSysSBS, kSbs);
  return t;
}

constexpr IdTables kTables = MakeTables();

// The range checks must come before the indexing. An id of 0, an id above 32 or an unknown system
// gives 0, the same answer as an empty entry.
uint8_t Lookup(const IdMap& m, uint8_t sys, uint8_t id) {
  return sys < NaviSysSlots && id >= 1 && id <= 32 ? m[sys][id] : 0;
}

}  // namespace

uint8_t GnssSvSigIdFromRtcmSigID(uint8_t sys, uint8_t rtcmSigId) { return Lookup(kTables.fromRtcm, sys, rtcmSigId); }

uint8_t GnssSvSigId2RtcmSigID(uint8_t sys, uint8_t slot) { return Lookup(kTables.toRtcm, sys, slot); }

uint8_t OnSingalConvertFromRtcm(uint8_t sys, uint8_t rtcmSigId) {
  if (sys != NaviSysBDS) return 0;
  switch (rtcmSigId) {
    case 7: case 30: case 31: return 29;
    case 19: case 22: case 23: return 10;
    case 20: return 13;
    default: return 0;
  }
}

// Several slots share one id, so this does not undo the decoding switch: slot 11 goes out as 23,
// which that switch brings back as 10.
uint8_t OnSingalConvert2RtcmQx(uint8_t sys, uint8_t slot) {
  if (sys != NaviSysBDS) return 0;
  switch (slot) {
    case 10: case 11: return 23;
    case 13: return 25;
    case 29: case 30: case 31: return 31;
    default: return 0;
  }
}

uint8_t GnssSvSlotOfRtcmSigId(uint8_t sys, uint8_t rtcmSigId, const Func_SigConvert& sigFn) {
  const uint8_t slot = sigFn ? sigFn(sys, rtcmSigId) : 0;
  return slot != 0 ? slot : GnssSvSigIdFromRtcmSigID(sys, rtcmSigId);
}

void GnssSvSignalFromRtcmRawSatSigObs(const RtcmRawSatSigObs& cell, GnssSVSignal& sig, const Func_GetFreq& freqFn,
                                      const Func_SigConvert& sigFn) {
  sig.NaviSys = cell.NaviSys;
  // The slot is settled first because the frequency hook is asked with it. LLI is not copied
  // below, so sig keeps the value it came in with.
  sig.SigId = GnssSvSlotOfRtcmSigId(cell.NaviSys, cell.SigId, sigFn);
  sig.SatId = cell.SatId;
  GnssSVObsSlot v;
  GnssSvSlotFromRtcmRawSatSigObs(cell, sig.SigId, v, freqFn);
  sig.PsV = v.PsV;
  sig.PhV = v.PhV;
  sig.Doppler = v.Doppler;
  sig.HalfAmb = v.HalfAmb;
  sig.Cnr = v.Cnr;
  sig.LkT = v.LkT;
}

}  // namespace gnss
