// gnss::GnssSVEpoch: the observations of one measurement epoch in physical
// units, for the systems 1 to 7 (list i for system i + 1), each list in
// ascending satellite id. Not locked: one thread at a time owns an epoch;
// only the satellite-record pool behind it is shared.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corekit/time.h"
#include "hux/goutils/gnss/gnss_sv_obs.h"
#include "hux/goutils/gnss/gnss_sv_obs_list.h"
#include "hux/goutils/gnss/gnss_sv_signal.h"

namespace gnss {

// Number of satellite lists of an epoch (systems 1 to 7).
inline constexpr int SvSystems = 7;

// Kinds of StatSignalEx: a first appearance in the whole system, among
// BeiDou satellites 1 to 16, among BeiDou satellites above 16.
inline constexpr int SigKindSys = 0;
inline constexpr int SigKindC2 = 2;
inline constexpr int SigKindC3 = 3;

class GnssSVEpoch {
 public:
  GnssSVEpoch();

  uint32_t Week = 0;  // GPS week; 0: not set
  uint32_t TOW = 0;   // GPS time of week, ms
  uint8_t IODS = 0;
  uint8_t ClkSteering = 0;
  uint8_t ExternalClk = 0;
  uint8_t SmoothingType = 0;
  uint8_t SmoothingInterval = 0;
  uint16_t StaID = 0;
  std::any Tag;  // the owner's; never read, copied or cleared here

  // Week and TOW to 0, every satellite back to the pool; the header flags,
  // StaID and Tag are kept.
  void Reset();
  void ResetRoughR();
  std::shared_ptr<GnssSVEpoch> Clone() const;
  // Time, header flags and StaID, then every satellite of src over the one
  // of the same system and id here (created when absent). Tag and the
  // satellites' rough rates are not copied.
  void CopyFrom(const GnssSVEpoch& src);
  // Some satellite has a slot holding data.
  bool Valid() const;
  // Places TOW in the GPS week nearest ref (zero: now), records that week
  // and returns the instant.
  corekit::Time DecodeTime(const corekit::Time& ref);
  // The instant of Week and TOW, or of TOW nearest ref (zero: now) while
  // Week is 0.
  corekit::Time GetGpsTime(const corekit::Time& ref) const;

  // Lookups give none for a system outside 1 to 7 (or satellite id 0).
  GnssSVObsList* GetNaviObs(uint8_t sys);
  GnssSVObs* CheckGetRawObs(uint8_t sys, uint16_t satId);
  GnssSVObs* GetRawObs(uint8_t sys, uint16_t satId);
  const GnssSVObs* GetRawObs(uint8_t sys, uint16_t satId) const;
  // A copy of the satellite's first slot whose observation code is code.
  std::optional<GnssSVSignal> GetSingal(uint8_t sys, uint16_t satId, std::string_view code) const;
  // Stores sig into slot SigId of its satellite (created when absent) and
  // returns the satellite; ignored (none) for satellite 0, a system outside
  // 1 to 7 or a slot outside 1 to 32.
  GnssSVObs* SetObsSignal(const GnssSVSignal& sig);
  void SetRoughR(uint8_t sys, uint16_t satId, int16_t roughPRR, double roughR);
  void DelNaviSys(uint8_t sys);
  // Deletes the satellites first to last inclusive.
  void DelSats(uint8_t sys, uint16_t first, uint16_t last);

  // Systems 1 to 7 until fn returns false.
  void Range0(const std::function<bool(uint8_t sys, GnssSVObsList& list)>& fn);
  // Every satellite, systems 1 to 7, ids ascending; false ends the current
  // system only.
  void Range(const std::function<bool(uint8_t sys, GnssSVObs& obs)>& fn);
  void RangeAll(const std::function<bool(uint8_t sys, uint16_t satId, GnssSVObs& obs)>& fn);
  // One system's satellites until fn returns false.
  void RangeSys(uint8_t sys, const std::function<bool(GnssSVObs& obs)>& fn);

  // Slot operations over every satellite of a system; no-ops for a system
  // outside 1 to 7 or a slot outside 1 to 32.
  void CopySig(uint8_t sys, uint8_t from, uint8_t to);
  // Copies and then empties the from slot (so equal slots end up empty).
  void MoveSig(uint8_t sys, uint8_t from, uint8_t to);
  bool SignalExists(uint8_t sys, uint8_t slot) const;
  // Adds shift cycles to the phase of every satellite whose slot has a
  // pseudorange or a phase.
  void PhaseCheckShift(uint8_t sys, uint8_t slot, double shift);

  // Texts for status pages and logs; systems 1 to 7 in order.
  // Satellites of the system; 0 outside 1 to 7.
  int64_t StatNaviSatNum(uint8_t sys) const;
  // "C2:5 C3:15 C:20 G:10 ": BeiDou by generation and in total (always),
  // other systems when present.
  std::string StatSatNum() const;
  // The same without the BeiDou total.
  std::string StatSatText() const;
  // The distinct signal labels ("1C(1)") per system, BeiDou by generation.
  std::string StatSignal() const;
  using StatSignalFunc = std::function<void(uint8_t sys, const std::string& label,
                                            std::string_view code, uint8_t slot, int kind)>;
  // fn for each first appearance of a signal label (SigKind...).
  void StatSignalEx(const StatSignalFunc& fn) const;
  // Every satellite's dump line.
  std::string String() const;
  // One text per difference of this epoch against other.
  void Compare(const GnssSVEpoch& other, const std::function<void(const std::string&)>& fn) const;
  // fn(left, right or none, none, none) per satellite of this epoch, then
  // fn(left, right, left signal, right signal) per slot holding data.
  using CompareSatFunc = std::function<bool(const GnssSVObs& left, const GnssSVObs* right,
                                            GnssSVSignal* leftSig, GnssSVSignal* rightSig)>;
  void CompareFunc(const GnssSVEpoch& other, const CompareSatFunc& fn) const;

 private:
  static bool validSys(uint8_t sys) { return sys >= 1 && sys <= SvSystems; }
  std::string statSatCounts(bool withBdsTotal) const;
  // fn(label, signal) for every slot holding data of the list's satellites.
  static void walkLabels(const GnssSVObsList& l,
                         const std::function<void(const std::string& label, GnssSVSignal& sig)>& fn);
  // fn on every satellite of sys when sys and the slots are valid.
  void forSlots(uint8_t sys, uint8_t from, uint8_t to, const std::function<void(GnssSVObs&)>& fn);

  std::array<GnssSVObsList, SvSystems> obsMap;
};

std::shared_ptr<GnssSVEpoch> NewGnssSVEpoch();

}  // namespace gnss
