// gnss::GnssSVObsList: the satellites of one system, kept in strictly
// ascending id. The list owns its records; a record handed out stays valid
// until its satellite is deleted or the list reset. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "hux/goutils/gnss/gnss_sv_obs.h"

namespace gnss {

class GnssSVEpoch;

class GnssSVObsList {
 public:
  explicit GnssSVObsList(uint8_t sys);
  // Gives every record to the pool, so that epochs made one per epoch
  // reuse them too.
  ~GnssSVObsList();
  GnssSVObsList(GnssSVObsList&&) = default;
  GnssSVObsList& operator=(GnssSVObsList&&) = default;

  uint8_t NaviSys = 0;

  // The record of id, taken from the pool and inserted in order when absent.
  GnssSVObs* CheckGetObs(uint16_t satId);
  GnssSVObs* FindObs(uint16_t satId);
  const GnssSVObs* FindObs(uint16_t satId) const;
  // Returns the record to the pool; false when absent.
  bool Delete(uint16_t satId);
  // Empties the list; the records are cleared and kept for the list's
  // next satellites (an epoch decoder's next epoch has mostly the same).
  void Reset();
  size_t SatCount() const { return lst.size(); }
  // Ascending id until fn returns false.
  void Range(const std::function<bool(GnssSVObs&)>& fn);

 private:
  friend class GnssSVEpoch;

  // The position of id, or where it would be inserted.
  size_t search(uint16_t satId, bool* found) const;
  // The same, trying the last position and the one after it first (the
  // cells of a message come satellite by satellite, ascending). Only
  // lookups that may change the list use it, so const readers on several
  // threads share nothing.
  size_t hintedSearch(uint16_t satId, bool* found);
  // Deletes the ids first to last inclusive.
  void deleteRange(uint16_t first, uint16_t last);

  std::vector<std::unique_ptr<GnssSVObs>> lst;
  std::vector<std::unique_ptr<GnssSVObs>> spare;  // cleared, from Reset
  // Where the last lookup ended: the cells of a message come satellite by
  // satellite, so the next lookup is mostly for the same one or the next.
  size_t hint = 0;
};

GnssSVObsList NewGnssSVObsList(uint8_t sys);

}  // namespace gnss
