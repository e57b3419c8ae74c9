// vrsRegions: one loaded set of service regions: each region's coverage
// (its valid station triangles) and triangle edges, and the stations of
// all regions for the nearest-station fallback. Built by one load, then
// never changed: any number of threads may look it up.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/error.h"
#include "pkg/vrsregion/region_geometry.h"
#include "s2/s2cell_id.h"

namespace vrsregion {

struct vrsRegionItem {
  std::string id;
  std::shared_ptr<const Coverage> region;
  // Distinct triangle edges, the smaller cell first.
  std::vector<std::pair<S2CellId, S2CellId>> baselines;
};

class vrsRegions {
 public:
  using Warn = std::function<void(const std::string& text)>;

  // One region from its detail JSON ("stalist" of {"name", "xyzenu"},
  // "baselines" of "A-B" texts). A region without stations, baselines or a
  // valid triangle is skipped with a warning; only bad JSON is an error.
  corekit::Error AddRegionDetail(const std::string& id, std::string_view detail, const Warn& warn);

  // The first region covering the position, else the region of the
  // nearest station within the S2 block at level 8, then 7; "" for none or
  // the position (0, 0).
  std::string GetRegionID(double lng, double lat) const;
  // A point on the nearest edge at the nearest station of a position that
  // its station's region does not cover: (lat, lng, h, first station lat,
  // lng, second station lat, lng), ok.
  std::pair<std::array<double, 7>, bool> GetRequestBlh(double lat, double lng, double h) const;
  // "region not found" for an id of no loaded region.
  std::pair<std::string, corekit::Error> GetRegionGeoJSON(const std::string& id) const;

  const std::vector<vrsRegionItem>& Regions() const { return lst; }

 private:
  int64_t nearestStation(double lat, double lng) const;

  std::vector<vrsRegionItem> lst;
  std::vector<S2CellId> staCells;
  std::vector<std::string> staReg;
};

}  // namespace vrsregion
