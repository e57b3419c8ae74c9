// gis::GisInterposeVlst: a grid whose nodes each hold a list of values and
// the position given with them (velocities), filled record by record and
// interpolated from the four nodes around a position by inverse distance,
// measured to the positions stored with the records.
//
// Filled by one thread and only then handed to readers, who may look it up
// concurrently; it is never changed after that.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "corekit/error.h"
#include "hux/goutils/gis/grid.h"
#include "hux/goutils/utils/bytes_builder.h"

namespace gis {

// The most nodes a table takes: about 160 MB of empty nodes, far beyond a
// real velocity grid, well below what a typing error in a step asks.
inline constexpr int64_t kMaxVlstNodes = 4000000;

class GisInterposeVlst {
 public:
  // Steps rounded to 6 decimals; ceil(span / step) + 1 columns and rows;
  // every node emptied. A step that rounds to 0 or less, a span that is
  // not finite or below 0, or more than kMaxVlstNodes nodes is refused
  // and leaves the table as it was.
  corekit::Error ConfigOptions(double startLng, double startLat, double endLng, double endLat, double lngStep,
                               double latStep);
  // Stores the record at its nearest node (a later one replaces it);
  // "非法的数据记录" outside the table.
  corekit::Error AddVallst(double lat, double lng, std::vector<double> values);
  // (values, stored latitude, stored longitude) of the nearest node; none
  // and (0, 0) outside the table.
  std::tuple<const std::vector<double>*, double, double> FindBaseItemByBLEx(double lat, double lng) const;
  std::array<BLPoint, 4> FindNearest4Grid(double lat, double lng) const { return gridOpt.FindNearest4Grid(lat, lng); }
  // (found, values); trace, when given, receives the nodes and sums.
  std::pair<bool, std::vector<double>> GetValue(double lat, double lng, utils::BytesBuilder* trace) const;
  // As GisInterposeV3::Status, with the number of nodes.
  std::string Status() const;
  // Records accepted by AddVallst.
  int64_t Count() const { return cnt; }
  double InvalidVal() const { return invalidValue; }

 private:
  int64_t cnt = 0;
  double invalidValue = 0;
  TGisGridV3 gridOpt;
  int64_t xFieldN = 0;
  int64_t yFieldN = 0;
  std::vector<BLPoint> bllst;            // per node: the record's position
  std::vector<std::vector<double>> lst;  // per node: the record's values
};

}  // namespace gis
