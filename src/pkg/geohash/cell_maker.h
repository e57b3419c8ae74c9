// "cell.geohash": a rover's cell is the geohash of its position, the
// reference point the centre of that box. Read-only after creation.
#pragma once

#include <any>
#include <cstdint>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "pkg/vekcomm/contracts.h"

namespace geohash {

class CellGeoHashMakerV2 : public corekit::Object, public vekcomm::VrsCellMaker {
 public:
  explicit CellGeoHashMakerV2(int64_t lvl) : lvl(lvl) {}
  vekcomm::CellPoint GetCell(double lat, double lng, double h) override;

 private:
  int64_t lvl;  // characters of a cell's geohash
};

// "lvl" (default 8). Never fails.
std::pair<std::any, corekit::Error> CreateCellGeoHashMaker(const corekit::Args& args);

}  // namespace geohash
