#include "pkg/geohash/cell_maker.h"

#include <memory>

#include "pkg/geohash/geohash.h"
#include "pkg/vekcomm/conf_arg.h"

namespace geohash {

vekcomm::CellPoint CellGeoHashMakerV2::GetCell(double lat, double lng, double h) {
  auto [hash, clat, clng] = GetGeohashCell(lvl, lat, lng);
  return {std::move(hash), clat, clng, h};
}

std::pair<std::any, corekit::Error> CreateCellGeoHashMaker(const corekit::Args& args) {
  const int64_t lvl = vekcomm::ConfMapOf(args).IntByName("lvl", 8);
  return {corekit::ObjectPtr(std::make_shared<CellGeoHashMakerV2>(lvl)), {}};
}

}  // namespace geohash
