// An MSM7 observation message (1077, 1087, 1097, 1107, 1117, 1127) in raw
// field form: MSM5's satellite data and extended-resolution cells: fine
// pseudorange DF405, fine phase range DF406, lock time DF407, CNR DF408
// (1/16 dB-Hz) and fine phase-range rate DF404. A record belongs to one
// thread.
#pragma once

#include <cstdint>

#include "hux/goutils/gnss/msm_record.h"
#include "hux/goutils/gnss/msm_values.h"

namespace gnss {

class RtcmRawMsm7 : public MsmRecord<RtcmRawMsm7> {
 public:
  uint8_t ExInfo[64] = {};
  int16_t RoughPhRR[64] = {};  // DF399, m/s
  int32_t PsRng[64] = {};      // DF405, 2^-29 ms; -524288: invalid
  int32_t PhRng[64] = {};      // DF406, 2^-31 ms; -8388608: invalid
  uint16_t LkT[64] = {};       // DF407
  uint8_t HalfAmb[64] = {};
  uint16_t CNR[64] = {};     // DF408, 2^-4 dB-Hz
  int16_t PhaRR[64] = {};    // DF404, 0.0001 m/s; -16384: invalid

  // Fine values of cell j in metres (the invalid values read as numbers);
  // the setters keep 0 and store the invalid value for a range the field
  // cannot carry.
  double GetPsRngV(int j) const { return PsRng[j] * Df405Unit; }
  void SetPsRngV(int j, double metres);
  double GetPhRngV(int j) const { return PhRng[j] * Df406Unit; }
  void SetPhRngV(int j, double metres);
  float GetCnrV(int j) const { return static_cast<float>(CNR[j] * 0.0625); }
  void SetPhaRR(int j, int16_t count) { PhaRR[j] = count; }
  int16_t GetRoughPRR(int i) const { return RoughPhRR[i]; }
  void SetRoughPRR(int i, int16_t v) { RoughPhRR[i] = v; }

  // Fills satellites and cells from the set under the masks already in
  // Header; true when the counts agree with Header's.
  bool CopyFromObs(const RtcmRawMsmObs& set);

 private:
  friend class MsmRecord<RtcmRawMsm7>;
  static constexpr bool kRates = true;
  static constexpr bool kRatesInObs = true;
  static int MsmNumber() { return 7; }
  template <class V>
  void VisitBody(V&& v) {
    v(RoughRng1, 8, MsmPer::kSat);
    v(ExInfo, 4, MsmPer::kSat);
    v(RoughRng2, 10, MsmPer::kSat);
    v(RoughPhRR, 14, MsmPer::kSat);
    v(PsRng, 20, MsmPer::kCell);
    v(PhRng, 24, MsmPer::kCell);
    v(LkT, 10, MsmPer::kCell);
    v(HalfAmb, 1, MsmPer::kCell);
    v(CNR, 10, MsmPer::kCell);
    v(PhaRR, 15, MsmPer::kCell);
  }
  double psRng0(int j) const;
  double phRng0(int j) const;
  void setCnr(int j, float dbHz);
};

}  // namespace gnss
