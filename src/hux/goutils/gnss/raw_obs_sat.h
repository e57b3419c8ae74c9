// One satellite's observations in MSM units: a rough range (and rate)
// shared by the satellite plus per signal a fine pseudorange and phase
// range in metres and a fine rate, ready to be cut into MSM cells or
// filled from them. Arrays are indexed by signal id - 1. A signal is
// present when its pseudorange, phase or CNR is not 0 (NaN counts).
// Records are pooled (raw_obs_pool.h); a record belongs to one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/obs_sign.h"
#include "hux/goutils/utils/bytes_builder.h"

namespace gnss {

class RtcmObsVars;

// Wavelength in metres of (system, PRN, signal id); 0 means unknown.
using WaveLengthFunc = std::function<double(uint8_t sys, uint8_t prn, uint8_t sig)>;

// The whole multiple of 292.766072265625 m nearest a pseudorange, after
// rounding it to 0.1 mm and its quotient to four decimals.
double CalcuRoughRR_V1(double psrng);

class RtcmRawObsSat {
 public:
  uint8_t Satid = 0;   // PRN 1 to 64; 0: no satellite
  uint8_t MsmType = 0;  // 4, 5 or 7: the message the record is filled for
  double RoughRR = 0;   // metres, a multiple of 2^-10 ms; 0: not set
  int16_t RoughPRR = 0;  // m/s
  uint8_t BitFlag = 0;   // bit 0: RoughPRR set for this epoch
  double PsRngV[32] = {};  // relative to RoughRR; NoPsRng: none
  double PhRngV[32] = {};  // relative to RoughRR and the cycle offset; NoPhRng: none
  int16_t PhaRR[32] = {};  // 0.0001 m/s relative to RoughPRR; -16384: none
  uint16_t LkTV[32] = {};  // DF402 or DF407 indicator
  uint8_t HalfAmb[32] = {};
  float Cnr[32] = {};  // dB-Hz
  uint8_t LLI[32] = {};
  int8_t GloChannel = NoGloChannel;  // GLONASS: the message's channel; none: the slot's

  // Clears everything but MsmType and LLI.
  void Reset();
  void EmptySigValues(uint8_t sig);
  std::vector<uint8_t> ExtractSigs() const;
  bool IsValidSignal(uint8_t sig) const { return sig >= 1 && sig <= 32 && IsValid(sig - 1); }
  bool IsValid(int slot) const { return PsRngV[slot] != 0 || PhRngV[slot] != 0 || Cnr[slot] != 0; }
  // mask with bit 32 - id set for every present signal.
  uint32_t FillSignMask(uint32_t mask) const;
  void SetLockTV(uint16_t v);
  // Setters and getters by signal id ignore ids outside 1 to 32.
  void SetSigLockTV(uint8_t sig, uint16_t v);
  void SetSigLLI(uint8_t sig, uint8_t v);
  void SetCnr(uint8_t sig, float v);

  // Stores a pseudorange in metres; the first one on a cleared record
  // fixes RoughRR. 0, or one more than 293 m from RoughRR, stores none.
  void SetPsPng(uint8_t sig, double psrng);
  // 0 for none, else the fine value plus RoughRR.
  double GetPsPng(uint8_t sig) const;
  // Stores a phase in cycles of wavelength wl. With offsets, a whole-cycle
  // offset kept per signal holds the fine phase within 1171 m; a new offset
  // is chosen after a loss of lock (lli 1), a drift past 1171 m or a phase
  // of 0, and sets lli to 1.
  void SetPhPngEx(uint8_t sys, uint8_t sig, double cycles, uint8_t& lli, RtcmObsVars* offsets, double wl);
  // The same with the wavelength of wlFunc (when set and not 0) or of the
  // signal's carrier frequency.
  void SetPhPng(uint8_t sys, uint8_t sig, double cycles, uint8_t& lli, RtcmObsVars* offsets,
                const WaveLengthFunc& wlFunc);
  // Phase in cycles without the offset; 0 for none or an unknown wavelength.
  double GetPhPng(uint8_t sys, uint8_t sig) const;
  // Full phase-range rate in m/s; out of the fine field's reach stores none.
  void SetPhRR(uint8_t sys, uint8_t sig, double v);
  void SetDop(uint8_t sys, uint8_t sig, double v) { SetPhRR(sys, sig, v); }
  double GetPhRR(uint8_t sys, uint8_t sig) const;
  double GetDop(uint8_t sys, uint8_t sig) const { return GetPhRR(sys, sig); }

  GnssObsSign GetObsSign(uint8_t sys, int slot) const;
  void WriteObsSign(uint8_t sys, int slot, GnssObsSign& sign) const;
  // Calls cb(this signal, other's signal) for each present signal until it
  // returns false; returns the last result, false when none is present.
  bool Compare(uint8_t sys, const RtcmRawObsSat& other,
               const std::function<bool(const GnssObsSign&, const GnssObsSign&)>& cb) const;

  // Text dumps of the satellite (nothing for system 0).
  void Print(uint8_t sys, utils::BytesBuilder& b) const;
  void PrintRaw(uint8_t sys, utils::BytesBuilder& b) const;
  void PrintWithRaw(uint8_t sys, utils::BytesBuilder& b) const;
};

std::unique_ptr<RtcmRawObsSat> NewRtcmRawObsSat();

}  // namespace gnss
