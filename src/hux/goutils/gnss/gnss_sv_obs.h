// gnss::GnssSVObs: one satellite of an observation epoch with 32 signal
// slots (slot n at index n - 1), in physical units. A slot holds data when
// its pseudorange or phase is not 0. Records are pooled
// (gnss_sv_obs_pool.h) and owned by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "hux/goutils/gnss/gnss_sv_signal.h"
#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/utils/bytes_builder.h"

namespace gnss {

inline constexpr int SvSlots = 32;

inline bool ValidSvSlot(uint8_t slot) { return slot >= 1 && slot <= SvSlots; }

struct GnssSVObs {
  uint8_t NaviSys = 0;
  uint16_t Satid = 0;
  double RoughR = 0;     // rough range, m; 0: none
  int16_t RoughPRR = 0;  // rough phase-range rate, m/s
  int8_t GloChannel = NoGloChannel;  // GLONASS: the messages' channel; none: the slot's
  double PsRngV[SvSlots] = {};   // m
  double PhRngV[SvSlots] = {};   // cycles
  double Doppler[SvSlots] = {};  // Hz
  int64_t LkT[SvSlots] = {};     // ms
  uint8_t HalfAmb[SvSlots] = {};
  float Cnr[SvSlots] = {};  // dB-Hz
  uint8_t LLI[SvSlots] = {};

  // Calls fn for each slot holding data, ascending, until it returns
  // false. One record serves every slot (HalfAmb, LLI 0, SigCode empty);
  // it must not be kept.
  void RangeSignal(const std::function<bool(GnssSVSignal&)>& fn) const;
  // The same walk with a new complete record per slot.
  void RangeSignalCopy(const std::function<bool(GnssSVSignal)>& fn) const;
  // The first slot holding data whose observation code is code.
  std::optional<GnssSVSignal> GetSingal(std::string_view code) const;
  // Writes the values of slot 1 to 32 into sig (HalfAmb and SigCode of sig
  // untouched); other slots leave sig as it is.
  void GetSignalBySigID(uint8_t slot, GnssSVSignal& sig) const;
  // Stores sig's values into slot sig.SigId; ignored outside 1 to 32.
  void SetSignal(const GnssSVSignal& sig);
  // Everything but RoughPRR.
  void CopyFrom(const GnssSVObs& src);
  void CopySig(uint8_t from, uint8_t to);
  void EmptySig(uint8_t slot);
  bool IsSignalValidIdx(int idx) const {
    return idx >= 0 && idx < SvSlots && (PsRngV[idx] != 0 || PhRngV[idx] != 0);
  }
  bool IsValid() const;
  std::string GetPrnCode() const;
  // Appends the satellite's dump line; nothing without data.
  void Write(utils::BytesBuilder& b) const;

 private:
  void fillSignal(int idx, GnssSVSignal& sig) const;
  // fn on each of the seven per-slot arrays.
  template <class F>
  void eachSlotArray(F fn) {
    fn(PsRngV);
    fn(PhRngV);
    fn(Doppler);
    fn(LkT);
    fn(HalfAmb);
    fn(Cnr);
    fn(LLI);
  }
};

}  // namespace gnss
