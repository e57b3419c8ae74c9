#include "pkg/vekcomm/vek_cell_maker.h"

#include <fmt/format.h>

#include <cmath>

#include "hux/goutils/gis/geodesy.h"
#include "hux/goutils/gis/metric_grid.h"
#include "pkg/vekcomm/conf_arg.h"

namespace vekcomm {

std::tuple<std::string, double, double> CalcuGridIdAndPosiV1(double lng, double lat, double km) {
  auto [glat, glng] = gis::GetNearestGrid(lat, lng, km);
  // + 0.0: "-0.0000" and "0.0000" must be one cell.
  glat = gis::Round64(glat, 4) + 0.0;
  glng = gis::Round64(glng, 4) + 0.0;
  return {fmt::format("{:.4f},{:.4f}", glng, glat), glng, glat};
}

CellPoint VekCellMaker::GetCell(double lat, double lng, double h) {
  auto [id, glng, glat] = CalcuGridIdAndPosiV1(lng, lat, km);
  return CellPoint{std::move(id), glat, glng, h};
}

std::pair<std::any, corekit::Error> CreateVekCellMaker(const corekit::Args& args) {
  double km = ConfMapOf(args).Float64ByName("km", 4);
  if (!(km > 0) || !std::isfinite(km)) km = 4;
  return {corekit::ObjectPtr(std::make_shared<VekCellMaker>(km)), {}};
}

}  // namespace vekcomm
