/*
 * Keeps the satellite records in a sorted vector: a lookup yields either a record's position or
 * the place where it belongs, and CheckGetObs inserts there, so the ids stay ascending without a
 * sort. Non-const lookups go through hintedSearch, which remembers where it ended, while deletions
 * and const lookups use the plain binary search. Delete, deleteRange and the destructor hand
 * records to the shared pool; Reset clears them into spare, which CheckGetObs draws on before it
 * asks the pool.
 */
#include "hux/goutils/gnss/gnss_sv_obs_list.h"

#include "hux/goutils/gnss/gnss_sv_obs_pool.h"

namespace gnss {

GnssSVObsList::GnssSVObsList(uint8_t sys) : NaviSys(sys) { lst.reserve(32); }

GnssSVObsList::~GnssSVObsList() {
  for (auto& rec : lst) FreeGnssSVObs(std::move(rec));
  for (auto& rec : spare) FreeGnssSVObs(std::move(rec));
}

GnssSVObsList NewGnssSVObsList(uint8_t sys) { return GnssSVObsList(sys); }

size_t GnssSVObsList::search(uint16_t satId, bool* found) const {
  size_t lo = 0, hi = lst.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const uint16_t id = lst[mid]->Satid;
    if (id == satId) {
      *found = true;
      return mid;
    }
    if (satId < id) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  *found = false;
  return lo;
}

// With ids 3, 11, 20 and hint 0, id 11 is found at position 1 and id 25 is placed at 3, both
// without a binary search. Delete and Reset may leave the hint stale; the bound on n and the id
// comparison make that cost no more than a full search.
size_t GnssSVObsList::hintedSearch(uint16_t satId, bool* found) {
  const size_t n = lst.size();
  for (size_t at = hint; at < n && at <= hint + 1; ++at) {
    const uint16_t id = lst[at]->Satid;
    if (id == satId) {
      *found = true;
      return hint = at;
    }
    if (id > satId) break;
  }
  if (n == 0 || lst[n - 1]->Satid < satId) {
    *found = false;
    return hint = n;
  }
  return hint = search(satId, found);
}

GnssSVObs* GnssSVObsList::CheckGetObs(uint16_t satId) {
  bool found;
  const size_t at = hintedSearch(satId, &found);
  if (found) return lst[at].get();
  // Spare and pooled records come cleared, so only the keys need setting.
  std::unique_ptr<GnssSVObs> rec;
  if (spare.empty()) {
    rec = DefaultGnssSVObsPool().Get();
  } else {
    rec = std::move(spare.back());
    spare.pop_back();
  }
  rec->NaviSys = NaviSys;
  rec->Satid = satId;
  return lst.insert(lst.begin() + static_cast<std::ptrdiff_t>(at), std::move(rec))->get();
}

GnssSVObs* GnssSVObsList::FindObs(uint16_t satId) {
  bool found;
  const size_t at = hintedSearch(satId, &found);
  return found ? lst[at].get() : nullptr;
}

const GnssSVObs* GnssSVObsList::FindObs(uint16_t satId) const {
  bool found;
  const size_t at = search(satId, &found);
  return found ? lst[at].get() : nullptr;
}

bool GnssSVObsList::Delete(uint16_t satId) {
  bool found;
  const size_t at = search(satId, &found);
  if (!found) return false;
  FreeGnssSVObs(std::move(lst[at]));
  lst.erase(lst.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

void GnssSVObsList::deleteRange(uint16_t first, uint16_t last) {
  bool found;
  // An absent first gives its insertion point, so the walk starts at the next higher id; with
  // first above last nothing is deleted.
  auto from = lst.begin() + static_cast<std::ptrdiff_t>(search(first, &found));
  auto to = from;
  while (to != lst.end() && (*to)->Satid <= last) {
    FreeGnssSVObs(std::move(*to));
    ++to;
  }
  lst.erase(from, to);
}

void GnssSVObsList::Reset() {
  for (auto& rec : lst) {
    rec->Clear();
    spare.push_back(std::move(rec));
  }
  lst.clear();
}

void GnssSVObsList::Range(const std::function<bool(GnssSVObs&)>& fn) {
  for (auto& rec : lst) {
    if (!fn(*rec)) return;
  }
}

}  // namespace gnss
