/*
 * Turns satellites measured per signal slot in physical units into raw MSM records made of a rough
 * part and fine parts. The epoch conversion walks the systems, takes a raw record for each
 * accepted satellite and hands both to the satellite conversion, whose failures go to the error
 * hook without ending the walk. Order matters within a satellite: the rough range and the GLONASS
 * channel are settled before the signals, because the fine values and the wavelengths build on
 * them.
 */
#include "hux/goutils/gnss/sv_epoch_convert.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "hux/goutils/gnss/msm_values.h"
#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/signal_tables.h"

namespace gnss {
namespace {

constexpr uint8_t kRoughRateSet = 1;

// Slot order decides which pseudorange counts. Without one the 0 carries through the rough range
// and makes the conversion fail.
double FirstPsRng(const GnssSVObs& obs) {
  for (int i = 0; i < SvSlots; ++i) {
    if (obs.SlotAt(i).PsV != 0) return obs.SlotAt(i).PsV;
  }
  return 0;
}

// A hook answer of 0 falls back to the carrier frequency. An unknown frequency gives 0, so such a
// signal has rate 0 and cannot supply the rough rate.
double SignalWaveLength(const SvConvertVars& vars, uint8_t sys, uint8_t prn, uint8_t id, int8_t gloChannel) {
  const double wl = vars.OnWlGetFunc ? vars.OnWlGetFunc(sys, prn, id) : 0;
  if (wl != 0) return wl;
  const double f = GetSigFreq(sys, id, prn, gloChannel);
  return f > 0 ? SpeedOfLight / f : 0;
}

// Whole m/s, halves away from zero; beyond the record's 16 bits the
// nearest end.
int16_t RoundRate(double v) { return static_cast<int16_t>(std::clamp(std::round(v), -32768.0, 32767.0)); }

}  // namespace

corekit::Error GnssSVObs2RtcmRawObsSatEx(GnssSVObs& obs, RtcmRawObsSat& raw, const SvConvertVars& vars) {
  const uint8_t sys = obs.NaviSys;
  if (!(raw.BitFlag & kRoughRateSet) && obs.RoughPRR != 0) {
    raw.RoughPRR = obs.RoughPRR;
    raw.BitFlag |= kRoughRateSet;
  }
  raw.RoughRR = obs.RoughR != 0 ? obs.RoughR : CalcuRoughRR_V1(FirstPsRng(obs));
  if (raw.RoughRR == 0) return corekit::NewError("计算粗略范围值异常");
  if (obs.GloChannel != NoGloChannel) raw.GloChannel = obs.GloChannel;
  for (int i = 0; i < SvSlots; ++i) {
    if (!obs.IsSignalValidIdx(i)) continue;
    if (raw.Satid == 0) raw.Satid = static_cast<uint8_t>(obs.Satid);
    const auto slot = static_cast<uint8_t>(i + 1);
    uint8_t id = vars.OnSignConvert ? vars.OnSignConvert(sys, slot) : 0;
    if (id == 0) id = GnssSvSigId2RtcmSigID(sys, slot);
    // Ids index the record's arrays at id - 1, so id 1 goes to element 0 and id 32 to element 31.
    if (id == 0 || id > 32) continue;
    // The phase setter may raise the slot's loss-of-lock flag.
    GnssSVObsSlot& v = obs.EditSlotAt(i);
    raw.SetPsPng(id, v.PsV);
    const double wl = SignalWaveLength(vars, sys, raw.Satid, id, raw.GloChannel);
    raw.SetPhPngEx(sys, id, v.PhV, v.LLI, vars.ObsVars, wl);
    const double rate = v.Doppler != 0 ? v.Doppler * wl : 0;
    if (!(raw.BitFlag & kRoughRateSet) && rate != 0 && wl > 0) {
      raw.RoughPRR = RoundRate(rate);
      raw.BitFlag |= kRoughRateSet;
    }
    // Beyond the 15-bit field the fine rate is stored as none.
    raw.SetPhRR(sys, id, rate);
    raw.Cnr[id - 1] = v.Cnr;
    raw.LkTV[id - 1] = raw.MsmType == 7 ? LockTime2IndicatorMsm7(v.LkT) : LockTime2Indicator(v.LkT);
    // Read after SetPhPngEx, so that a flag raised there reaches the raw record as well as obs.
    raw.LLI[id - 1] = v.LLI;
  }
  return {};
}

void GnssSvEpoch2RtcmEpoch(GnssSVEpoch& epoch, RtcmRawObsEpoch& raw, RtcmObsVars* vars,
                           const Func_SigConvert& sigFn, const SvConvertErrFunc& onErr) {
  raw.TOW = epoch.TOW;
  const SvConvertVars cv{sigFn, vars, nullptr};
  for (uint8_t sys = NaviSysBDS; sys < NaviSysSlots; ++sys) {
    GnssSVObsList* list = epoch.GetNaviObs(sys);
    if (list == nullptr || list->SatCount() == 0) continue;
    RtcmRawMsmObs* set = raw.CheckGetObs(sys);
    set->Header.NaviSys = sys;
    set->Header.TOW = epoch.TOW;
    set->Header.StaID = epoch.StaID;
    list->Range([&](GnssSVObs& obs) {
      if (obs.Satid == 0 || obs.Satid >= 64) return true;
      RtcmRawObsSat* r = set->CheckGetSatObs(static_cast<uint8_t>(obs.Satid));
      r->MsmType = raw.MsmType;
      if (corekit::Error err = GnssSVObs2RtcmRawObsSatEx(obs, *r, cv); err && onErr) onErr(err);
      return true;
    });
  }
}

}  // namespace gnss
