// Test helpers that fill observation epochs slot by slot.
#pragma once

#include <cstdint>

#include "hux/goutils/gnss/gnss_sv_epoch.h"

namespace gnss {

// The values of one slot; the defaults make a slot with data.
struct SlotValues {
  double ps = 100, ph = 200, dop = 0;
  float cnr = 45;
  int64_t lkt = 1000;
  uint8_t half = 0, lli = 0;
};

inline GnssSVSignal TestSignal(uint8_t sys, uint16_t sat, uint8_t slot, const SlotValues& v = {}) {
  GnssSVSignal s;
  s.NaviSys = sys;
  s.SatId = sat;
  s.SigId = slot;
  s.PsV = v.ps;
  s.PhV = v.ph;
  s.Doppler = v.dop;
  s.Cnr = v.cnr;
  s.LkT = v.lkt;
  s.HalfAmb = v.half;
  s.LLI = v.lli;
  return s;
}

inline void PutSignal(GnssSVEpoch& e, uint8_t sys, uint16_t sat, uint8_t slot, const SlotValues& v = {}) {
  e.SetObsSignal(TestSignal(sys, sat, slot, v));
}

}  // namespace gnss
