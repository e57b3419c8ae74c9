// Between decoded MSM cells and observation-epoch signals: the MSM signal
// id (DF395) of each system against the epoch's signal slots, two BeiDou
// mappings that override that table, and the conversion of one cell into
// one signal in physical units. Constant tables and pure functions;
// thread-safe.
#pragma once

#include <cstdint>
#include <functional>

#include "hux/goutils/gnss/gnss_sv_obs.h"
#include "hux/goutils/gnss/gnss_sv_signal.h"
#include "hux/goutils/gnss/sat_sig_obs.h"

namespace gnss {

// Carrier frequency in Hz of (system, satellite id, signal slot); 0 means
// the built-in frequency of the MSM signal applies.
using Func_GetFreq = std::function<double(uint8_t sys, uint16_t satId, uint8_t slot)>;
// A signal-id mapping of one direction, (system, id) -> id; 0 means the
// table applies.
using Func_SigConvert = std::function<uint8_t(uint8_t sys, uint8_t id)>;

// Slot of an MSM signal id and back; 0 where the system has no
// counterpart (always for the seventh system and unknown codes). The two
// are exact inverses.
uint8_t GnssSvSigIdFromRtcmSigID(uint8_t sys, uint8_t rtcmSigId);
uint8_t GnssSvSigId2RtcmSigID(uint8_t sys, uint8_t slot);

// BeiDou decoding: ids 7, 30, 31 -> "1D"; 19, 22, 23 -> "5D"; 20 -> "7D";
// 0 for everything else.
uint8_t OnSingalConvertFromRtcm(uint8_t sys, uint8_t rtcmSigId);
// BeiDou encoding: "5D", "5P" -> 23; "7D" -> 25; "1D", "1P", "1X" -> 31;
// 0 for everything else.
uint8_t OnSingalConvert2RtcmQx(uint8_t sys, uint8_t slot);

// Fills sig (reset by the caller) from one cell: slot, pseudorange, phase
// in cycles, Doppler in Hz (range rate times frequency over c), CNR,
// half-cycle flag and lock time. sig.SigId stays 0 when the cell's signal
// has no slot. Either hook may be empty.
void GnssSvSignalFromRtcmRawSatSigObs(const RtcmRawSatSigObs& cell, GnssSVSignal& sig, const Func_GetFreq& freqFn,
                                      const Func_SigConvert& sigFn);
// The slot of a cell's signal id as above: sigFn, else the table.
uint8_t GnssSvSlotOfRtcmSigId(uint8_t sys, uint8_t rtcmSigId, const Func_SigConvert& sigFn);
// The values of one cell into the epoch slot it maps to, the same as the
// signal above (LLI 0). Inline: the epoch decoder runs it for every cell.
inline void GnssSvSlotFromRtcmRawSatSigObs(const RtcmRawSatSigObs& cell, uint8_t slot, GnssSVObsSlot& v,
                                           const Func_GetFreq& freqFn) {
  v.PsV = cell.GetPsRng();
  // Looked up once for the phase and the Doppler.
  const SigFreqWl fw = cell.FreqWl();
  v.PhV = cell.PhRngCycles(fw.wl);
  const double rate = cell.GetPhRR();
  v.Doppler = 0;
  if (rate != 0) {
    double f = freqFn ? freqFn(cell.NaviSys, cell.SatId, slot) : 0;
    if (f == 0) f = fw.freq;
    v.Doppler = rate * f / SpeedOfLight;
  }
  v.HalfAmb = cell.HalfAmb;
  v.Cnr = cell.Cnr;
  v.LkT = cell.GetLockTime();
  v.LLI = 0;
}

}  // namespace gnss
