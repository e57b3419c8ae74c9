// One cell (satellite and signal) of a decoded MSM message as the message
// records hand it to a RangeObs callback. The record is refilled for every
// cell: a callback copies what it keeps.
#pragma once

#include <cstdint>
#include <string>

#include "hux/goutils/gnss/msm_values.h"
#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/signal_tables.h"

namespace gnss {

struct RtcmRawSatSigObs {
  uint8_t MsmType = 0;    // 4, 5 or 7: the message the cell comes from
  uint8_t NaviSys = 0;
  uint8_t SatId = 0;      // PRN 1 to 64
  double RoughRR = 0;     // metres
  int16_t RoughPRR = 0;   // m/s; MSM5 and MSM7 only
  uint8_t SigId = 0;      // 1 to 32
  uint16_t LktV = 0;      // DF402 (MSM4, MSM5) or DF407 (MSM7), by MsmType
  double PsRng0 = 0;      // fine pseudorange, metres; NoPsRng for none
  double PhRng0 = 0;      // fine phase range, metres; NoPhRng for none
  uint8_t HalfAmb = 0;
  float Cnr = 0;          // dB-Hz
  double PhaRR = 0;       // DF404 count (0.0001 m/s); -16384 for none
  // GLONASS: the channel the message gives (MSM5, MSM7), else none.
  int8_t GloChannel = NoGloChannel;

  // Pseudorange in metres; 0 for none.
  double GetPsRng() const { return PsRng0 == NoPsRng ? 0 : PsRng0 + RoughRR; }
  // Phase in cycles; 0 for none or an unknown wavelength.
  double GetPhRng() const;
  // The same for the wavelength wl in metres (FreqWl's), for callers that
  // need the frequency too.
  double PhRngCycles(double wl) const { return PhRng0 == NoPhRng || wl == 0 ? 0 : (PhRng0 + RoughRR) / wl; }
  // Full phase-range rate in m/s; 0 for none. GetDoppler is the same.
  double GetPhRR() const { return PhaRR == InvalidDF404 ? 0 : PhaRR * Df404Unit + RoughPRR; }
  double GetDoppler() const { return GetPhRR(); }
  // Lock time in ms of LktV read as the indicator of MsmType.
  int64_t GetLockTime() const { return MsmType == 7 ? LockIndicator2MsMsm7(LktV) : LockIndicator2Ms(LktV); }
  std::string GetPrnCode() const;
  // Metres; GLONASS takes GloChannel, or the channel of the PRN as a slot
  // when there is none. 0 when unknown.
  double WaveLength() const;
  // The signal's frequency in Hz and WaveLength.
  SigFreqWl FreqWl() const { return GetSigFreqWl(NaviSys, SigId, SatId, GloChannel); }
  std::string String() const;
  std::string StringWithRaw() const;
};

}  // namespace gnss
