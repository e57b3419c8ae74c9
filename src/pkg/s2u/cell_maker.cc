#include "pkg/s2u/cell_maker.h"

#include <algorithm>
#include <memory>

#include "pkg/s2u/s2_cells.h"
#include "pkg/vekcomm/conf_arg.h"

namespace s2u {

vekcomm::CellPoint S2CellPoint(double lat, double lng, double h, int level) {
  const S2CellId cell = CellAtLevel(lat, lng, level);
  auto [clat, clng] = CellCentreDegrees(cell);
  return {cell.ToString(), clat, clng, h};
}

int CellLevelOf(const corekit::StrMap& conf) {
  return static_cast<int>(std::clamp<int64_t>(conf.IntByName("lvl", 4), 0, S2CellId::kMaxLevel));
}

std::pair<std::any, corekit::Error> CreateS2CellMaker(const corekit::Args& args) {
  return {corekit::ObjectPtr(std::make_shared<S2CellMaker>(CellLevelOf(vekcomm::ConfMapOf(args)))), {}};
}

}  // namespace s2u
