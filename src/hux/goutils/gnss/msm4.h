// An MSM4 observation message (1074, 1084, 1094, 1104, 1114, 1124) in raw
// field form: rough ranges per satellite; fine pseudorange (DF400), fine
// phase range (DF401), lock time (DF402), half-cycle flag and whole-dB CNR
// per cell. Satellite arrays are indexed by mask position, cell arrays by
// cell position. A record belongs to one thread.
#pragma once

#include <cstdint>

#include "hux/goutils/gnss/msm_record.h"
#include "hux/goutils/gnss/msm_values.h"

namespace gnss {

class RtcmRawMsm4 : public MsmRecord<RtcmRawMsm4> {
 public:
  int16_t PsRng[64] = {};  // DF400, 2^-24 ms; -16384: invalid
  int32_t PhRng[64] = {};  // DF401, 2^-29 ms; -2097152: invalid
  uint8_t LkT[64] = {};
  uint8_t HalfAmb[64] = {};
  uint8_t CNR[64] = {};  // dB-Hz

  // Fine values of cell j in metres (0 for invalid); the setters keep 0,
  // and store the invalid value for a range the field cannot carry.
  double GetPsRngV(int j) const { return Df400Metres(PsRng[j], 0); }
  void SetPsRngV(int j, double metres);
  double GetPhRngV(int j) const { return Df401Metres(PhRng[j], 0); }
  void SetPhRngV(int j, double metres);
  float GetCnrV(int j) const { return CNR[j]; }

  // Satellite and signal masks of Header from the set (the satellite mask
  // is added to, not replaced); Step1 sets the cell mask and count.
  void MakeMsmHeaderStep0(const RtcmRawMsmObs& set);
  void MakeMsmHeaderStep1(const RtcmRawMsmObs& set);
  void MakeMsmHeader(const RtcmRawMsmObs& set);
  // Fills satellites and cells from the set under the masks already in
  // Header; true when the counts agree with Header's.
  bool CopyFromObs(const RtcmRawMsmObs& set);
  // Header information, masks and cells from the set in one go.
  void CopyFromObsWhole(const RtcmRawMsmObs& set, bool endFlag);

 private:
  friend class MsmRecord<RtcmRawMsm4>;
  static constexpr bool kRates = false;
  static constexpr bool kRatesInObs = false;
  static int MsmNumber() { return 4; }
  template <class V>
  void VisitBody(V&& v) {
    v(RoughRng1, 8, MsmPer::kSat);
    v(RoughRng2, 10, MsmPer::kSat);
    v(PsRng, 15, MsmPer::kCell);
    v(PhRng, 22, MsmPer::kCell);
    v(LkT, 4, MsmPer::kCell);
    v(HalfAmb, 1, MsmPer::kCell);
    v(CNR, 6, MsmPer::kCell);
  }
  double psRng0(int j) const { return Df400Metres(PsRng[j], NoPsRng); }
  double phRng0(int j) const { return Df401Metres(PhRng[j], NoPhRng); }
  void setCnr(int j, float dbHz);
};

}  // namespace gnss
