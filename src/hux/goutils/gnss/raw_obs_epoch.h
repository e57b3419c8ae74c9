// One epoch in MSM units: up to seven observation sets, one per system
// code 0 to 6, walked in code order or in the order of SortList. A stream
// keeps one epoch and cleans it between epochs. Not synchronised.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corekit/error.h"
#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/raw_msm_obs.h"

namespace gnss {

class GnssYObsEpoch;
class RtcmObsVars;
class RtcmRawMsm;

class RtcmRawObsEpoch {
 public:
  uint32_t TOW = 0;     // GPS ms of week
  uint8_t MsmType = 0;  // 4 or 7: what the epoch is prepared for
  std::array<std::unique_ptr<RtcmRawMsmObs>, NaviSysSlots> obsMap;
  int64_t n = 0;  // sets created by AddObs
  std::vector<uint8_t> SortList;  // emit order of system codes; empty: ascending

  // The system's set or nullptr (also for a code above 6).
  RtcmRawMsmObs* GetObs(uint8_t sys) const;
  // A new empty set for the system in place of any set there; nullptr for
  // a code above 6.
  RtcmRawMsmObs* CheckGetObs(uint8_t sys);
  void DelNaviSys(uint8_t sys);
  // Each set with a nonzero system, codes 0 to 6.
  void RangeObs(const std::function<void(RtcmRawMsmObs&)>& cb);
  // The first set with a nonzero system after code prev (0: from 1).
  RtcmRawMsmObs* NextObs(uint8_t prev) const;
  // The same in SortList order: prev 0 starts the list; a prev not in the
  // list gives nullptr.
  RtcmRawMsmObs* NextObsBySortList(uint8_t prev) const;
  int64_t Count() const { return n; }
  // Clears every set keeping its records.
  void Reset();
  // Clears every set and gives the records back to the pool.
  void Clean();
  std::string String() const;
  std::string StringWithRaw() const;
  // "C:12; G:9; " per system code 1 to 6 that has a set.
  std::string SatNumString() const;

  // Takes a decoded MSM message: its time of week, and its cells into the
  // set of its system (created, or taken up when emptied, with the
  // message's header information).
  void AddObs(RtcmRawMsm& msg);

  // Takes the time of week and every YObs satellite that has a signal
  // into the set of its system (created when missing; system, TOW and
  // station id from the epoch) for MsmType. A satellite that cannot be
  // taken is logged as a warning and skipped; the first such error is
  // returned once the rest are taken.
  corekit::Error CopyFromYObsEpoch(GnssYObsEpoch& epoch, RtcmObsVars* vars);
};

}  // namespace gnss
