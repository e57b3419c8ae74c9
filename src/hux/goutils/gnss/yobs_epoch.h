// One epoch of the YObs model: header fields and fixed rows of 64
// satellite slots for the systems 1 to 6 (row sys - 1, column PRN - 1).
// A record is created the first time its slot is written and stays in it
// until the epoch is dropped; resets and deletions only clear it (PRN 0).
// Every operation but RangeAll, GetRawObs and GetNaviObs treats a cleared
// record as no satellite. Arguments outside the documented ranges (system
// 1 to 6, PRN 1 to 64, signal id 1 to 32) do nothing and find nothing.
// Not synchronised: one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corekit/time.h"
#include "hux/goutils/gnss/yobs.h"

namespace gnss {

class GnssYObsEpoch {
 public:
  static constexpr int SysRows = 6;

  uint32_t Week = 0;  // GPS week; 0: not set
  uint32_t TOW = 0;   // GPS ms of week
  uint8_t IODS = 0;
  uint8_t ClkSteering = 0;
  uint8_t ExternalClk = 0;
  uint8_t SmoothingType = 0;
  uint8_t SmoothingInterval = 0;
  uint16_t StaID = 0;
  std::array<std::array<std::unique_ptr<GnssYObs>, 64>, SysRows> Obs;  // null: never stored

  // Week and TOW 0 and every record cleared; the other header fields stay.
  void Reset();
  void ResetRoughR();
  // TOW in Week when set, else in the week nearest ref (zero: now).
  corekit::Time GetGpsTime(const corekit::Time& ref) const;
  // The number of satellites of the system.
  int64_t StatNaviSatNum(uint8_t sys) const;
  // "C2:n C3:n C:n G:n ...": satellites per system.
  std::string StatSatNum() const;
  // "C2:1C(2) ... C3:... C:... G:..." : distinct signals per system.
  std::string StatSignal() const;
  // Called as each distinct signal first enters a list: kind 3 the BeiDou
  // PRN above 16 list, 2 the BeiDou PRN up to 16 list, 0 the system's list.
  using SignalReport =
      std::function<void(uint8_t sys, const std::string& item, const std::string& code, uint8_t sig, int kind)>;
  void StatSignalEx(const SignalReport& cb) const;
  // A copy of the system's row (null and cleared records included).
  std::array<GnssYObs*, 64> GetNaviObs(uint8_t sys) const;
  // Header fields and satellites of src; satellites src lacks are cleared.
  void CopyFrom(const GnssYObsEpoch& src);
  // Differences against other as texts, one per satellite (and time).
  void Compare(const GnssYObsEpoch& other, const std::function<void(const std::string&)>& cb) const;
  void CopySig(uint8_t sys, uint8_t from, uint8_t to);
  // CopySig, then slot from emptied (so from == to empties it).
  void MoveSig(uint8_t sys, uint8_t from, uint8_t to);
  bool SignalExists(uint8_t sys, uint8_t sig) const;
  // Adds shift cycles to the phase of every present slot sig.
  void PhaseCheckShift(uint8_t sys, uint8_t sig, double shift);

  // Walks. A callback returning false ends its system's row; RangeAll and
  // Range then go on with the next system.
  // Every slot of every row as stored (null or cleared records too).
  void RangeAll(const std::function<bool(uint8_t sys, uint8_t prn, GnssYObs* obs)>& cb) const;
  // Present records, systems in code order, PRN ascending.
  void Range(const std::function<bool(uint8_t sys, GnssYObs& obs)>& cb) const;
  void RangeSys(uint8_t sys, const std::function<bool(GnssYObs& obs)>& cb) const;

  std::optional<YObsSignal> GetSingal(uint8_t sys, uint8_t prn, std::string_view code) const;
  // The slot's record as stored: null or possibly cleared.
  GnssYObs* GetRawObs(uint8_t sys, uint8_t prn) const;
  // The slot's record with system and PRN set, created when missing.
  GnssYObs* CheckGetRawObs(uint8_t sys, uint8_t prn);
  void SetRoughR(uint8_t sys, uint8_t prn, double v);
  // Stores a signal in its satellite's slot, creating or reviving the
  // satellite (also for signal id 0, which stores no values).
  void SetObsSignal(const YObsSignal& s);
  void DelNaviSys(uint8_t sys);
  // Clears PRNs from to to: from 0 means 1, to 0 means 64.
  void DelSats(uint8_t sys, uint8_t from, uint8_t to);
  // The Write lines of every satellite, systems in code order.
  std::string String() const;

 private:
  // The present record of a slot, else nullptr.
  GnssYObs* present(uint8_t sys, uint8_t prn) const;
};

}  // namespace gnss
