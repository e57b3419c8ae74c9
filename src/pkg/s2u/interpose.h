// s2u::S2Interpose: value vectors attached to positions (station or grid
// values), answered for a query position from the entries in the S2 cells
// of the query and its neighbours at a level, by inverse distance. There is
// no index: every query scans all entries.
//
// Thread-safe: AddCell takes the write lock, the searches the read lock.
// Found entries share the table's entries (never copied); a plugin fills a
// fresh table, then queries it, and replaces it whole on reload.
#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "corekit/byte_builder.h"
#include "s2/s2cell_id.h"
#include "s2/s2latlng.h"

namespace s2u {

struct s2InterposeRecord {
  std::string id;   // shown in diagnostics only
  S2CellId cellid;  // the leaf cell of the entry's position
  std::vector<double> val;
};

struct S2InterposeRecordFindTemp {
  std::shared_ptr<const s2InterposeRecord> data;
  double dis = 0;      // metres from the query
  double azimuth = 0;  // degrees, bearing from the query to the entry
  S2LatLng LatLng() const { return data->cellid.ToLatLng(); }
};

using FoundList = std::vector<S2InterposeRecordFindTemp>;

class S2Interpose {
 public:
  void AddCell(std::string id, double lat, double lng, std::vector<double> values);
  // The nearest candidate of each of sectors equal direction sectors
  // clockwise from north, occupied sectors in order; on a tie the entry
  // added first stays. Fewer than 1 sector finds nothing.
  FoundList FindNearest(double lat, double lng, int sectors, int level) const;
  // The count nearest candidates, nearest first.
  FoundList FindNearestDis(double lat, double lng, int64_t count, int level) const;
  // (ok, values) weighted by inverse distance, as many values as the first
  // entry has; not ok for an empty list. trace, when given, receives a line
  // per entry and per value.
  static std::pair<bool, std::vector<double>> GetInterposeV(const FoundList& found, corekit::BytesBuilder* trace);
  std::pair<bool, std::vector<double>> GetInterposeV2(double lat, double lng, int sectors, int level,
                                                      corekit::BytesBuilder* trace) const;

 private:
  FoundList candidates(double lat, double lng, int level) const;

  mutable std::shared_mutex lk;
  std::vector<std::shared_ptr<const s2InterposeRecord>> list;  // guarded by lk, insertion order
};

}  // namespace s2u
