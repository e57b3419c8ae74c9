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

// The values of one signal slot.
struct GnssSVObsSlot {
  double PsV = 0;      // pseudorange, m
  double PhV = 0;      // carrier phase, cycles
  double Doppler = 0;  // Hz
  int64_t LkT = 0;     // lock time, ms
  float Cnr = 0;       // dB-Hz
  uint8_t HalfAmb = 0;
  uint8_t LLI = 0;
};

struct GnssSVObs {
  uint8_t NaviSys = 0;
  uint16_t Satid = 0;
  int16_t RoughPRR = 0;  // rough phase-range rate, m/s
  int8_t GloChannel = NoGloChannel;  // GLONASS: the messages' channel; none: the slot's
  double RoughR = 0;     // rough range, m; 0: none

  // The values of slot index idx (0 to 31); all 0 for a slot never set.
  const GnssSVObsSlot& SlotAt(int idx) const { return at_[idx] ? vals_[at_[idx] - 1] : kNoSlot; }
  // The same to change; a slot never set starts all 0.
  GnssSVObsSlot& EditSlotAt(int idx) {
    if (at_[idx] == 0) {
      vals_[used_] = GnssSVObsSlot{};
      at_[idx] = ++used_;
    }
    return vals_[at_[idx] - 1];
  }
  // Back to a record without satellite or slots.
  void Clear();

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
    if (idx < 0 || idx >= SvSlots) return false;
    const GnssSVObsSlot& v = SlotAt(idx);
    return v.PsV != 0 || v.PhV != 0;
  }
  bool IsValid() const;
  std::string GetPrnCode() const;
  // Appends the satellite's dump line; nothing without data.
  void Write(utils::BytesBuilder& b) const;

 private:
  static constexpr GnssSVObsSlot kNoSlot{};

  void fillSignal(int idx, GnssSVSignal& sig) const;

  // An epoch sets a few slots of a satellite: their values are kept in
  // the order they were first set, so that a record in use touches (and
  // a cleared one keeps) only those. Storage past used_ is stale.
  uint8_t used_ = 0;
  uint8_t at_[SvSlots] = {};  // index into vals_ + 1 of each slot; 0: never set
  GnssSVObsSlot vals_[SvSlots] = {};
};

}  // namespace gnss
