// One satellite of the YObs model: system, PRN, rough range and 32 signal
// slots addressed by MSM signal id - 1. A slot is present when its
// pseudorange or phase is not 0; Satid 0 marks a cleared record. Signal
// id arguments outside 1 to 32 (slot indices outside 0 to 31) are ignored
// and read as empty. A record belongs to one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "hux/goutils/gnss/yobs_signal.h"
#include "hux/goutils/utils/bytes_builder.h"

namespace gnss {

class GnssYObs {
 public:
  uint8_t NaviSys = 0;
  uint8_t Satid = 0;  // PRN 1 to 64; 0: cleared
  double RoughR = 0;  // metres
  double PsRngV[32] = {};   // metres
  double PhRngV[32] = {};   // cycles
  double Doppler[32] = {};  // Hz
  int64_t LkT[32] = {};     // ms
  uint8_t HalfAmb[32] = {};
  float Cnr[32] = {};  // dB-Hz
  uint8_t LLI[32] = {};

  std::string GetPrnCode() const;
  // Slot to becomes a copy of slot from (all seven values).
  void CopySig(uint8_t from, uint8_t to);
  void EmptySig(uint8_t sig);
  void CopyFrom(const GnssYObs& src) { *this = src; }
  void Reset() { *this = GnssYObs(); }

  // The phase of slot index in metres; 0 for a band without a wavelength.
  double GetPhRngAsMeter(int index) const;
  // A nonzero phase becomes phase x num / den.
  void ChangePhRng(uint8_t sig, double num, double den);
  bool IsSignalValidIdx(int index) const;
  // Any slot present.
  bool IsValid() const;
  // "code:pseudorange" of the present slots, tab-separated (error texts).
  std::string GetPsRngString() const;

  // Stores the signal's seven values in its slot (nothing for id 0);
  // NaviSys and Satid are not changed.
  void SetSignal(const YObsSignal& s);
  // The first present signal in id order whose code is code.
  std::optional<YObsSignal> GetSingal(std::string_view code) const;
  // Fills system, PRN, id, pseudorange, phase, Doppler and CNR of s
  // (nothing for an id outside 1 to 32); lock time and flags are left as
  // they are, a cached code only while it is the same signal's.
  void GetSignalBySigID(uint8_t sig, YObsSignal& s) const;
  // Hands each present slot in id order to cb, in one record refilled for
  // every slot (lock time and flags 0), until cb returns false.
  void RangeSignal(const std::function<bool(YObsSignal&)>& cb) const;
  // The same with a new record for every slot.
  void RangeSignalCopy(const std::function<bool(YObsSignal)>& cb) const;

  // The satellite's dump line; nothing without a present slot.
  void Write(utils::BytesBuilder& b) const;

 private:
  void fillSignal(int index, YObsSignal& s) const;
};

}  // namespace gnss
