// An MSM5 observation message (1075, 1085, 1095, 1105, 1115, 1125) in raw
// field form: MSM4's fields plus the extended satellite information and
// rough phase-range rate (DF399) per satellite and the fine phase-range
// rate (DF404) per cell. Decoded only: no packer writes MSM5, so it has no
// filling from an observation set. A record belongs to one thread.
#pragma once

#include <cstdint>

#include "hux/goutils/gnss/msm_record.h"
#include "hux/goutils/gnss/msm_values.h"

namespace gnss {

class RtcmRawMsm5 : public MsmRecord<RtcmRawMsm5> {
 public:
  uint8_t ExInfo[64] = {};
  int16_t RoughPhRR[64] = {};  // DF399, m/s
  int16_t PsRng[64] = {};      // DF400; -16384: invalid
  int32_t PhRng[64] = {};      // DF401; -2097152: invalid
  uint16_t LkT[64] = {};       // DF402
  uint8_t HalfAmb[64] = {};
  uint16_t CNR[64] = {};     // DF403, dB-Hz
  int16_t PhaRR[64] = {};    // DF404, 0.0001 m/s; -16384: invalid

  double GetPsRngV(int j) const { return Df400Metres(PsRng[j], 0); }
  double GetPhRngV(int j) const { return Df401Metres(PhRng[j], 0); }
  float GetCnrV(int j) const { return CNR[j]; }

 private:
  friend class MsmRecord<RtcmRawMsm5>;
  static constexpr bool kRates = true;
  static constexpr bool kRatesInObs = false;
  static int MsmNumber() { return 5; }
  template <class V>
  void VisitBody(V&& v) {
    v(RoughRng1, 8, MsmPer::kSat);
    v(ExInfo, 4, MsmPer::kSat);
    v(RoughRng2, 10, MsmPer::kSat);
    v(RoughPhRR, 14, MsmPer::kSat);
    v(PsRng, 15, MsmPer::kCell);
    v(PhRng, 22, MsmPer::kCell);
    v(LkT, 4, MsmPer::kCell);
    v(HalfAmb, 1, MsmPer::kCell);
    v(CNR, 6, MsmPer::kCell);
    v(PhaRR, 15, MsmPer::kCell);
  }
  double psRng0(int j) const { return Df400Metres(PsRng[j], NoPsRng); }
  double phRng0(int j) const { return Df401Metres(PhRng[j], NoPhRng); }
};

}  // namespace gnss
