#include "pkg/vekcomm/vek_cell_maker.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "hux/goutils/gis/metric_grid.h"
#include "pkg/vekcomm/conf_arg.h"

namespace vekcomm {

namespace {

// "%.4f" of k / 10000, written from the integer: every rover's GGA comes
// through here.
void appendTenThousandths(std::string& out, int64_t k) {
  if (k < 0) out.push_back('-');
  const uint64_t a = static_cast<uint64_t>(std::llabs(k));
  char buf[24];
  char* end = std::to_chars(buf, buf + sizeof buf, a / 10000).ptr;
  out.append(buf, end);
  const auto frac = static_cast<unsigned>(a % 10000);
  out.push_back('.');
  for (unsigned div : {1000u, 100u, 10u, 1u}) out.push_back(static_cast<char>('0' + frac / div % 10));
}

}  // namespace

std::tuple<std::string, double, double> CalcuGridIdAndPosiV1(double lng, double lat, double km) {
  auto [glat, glng] = gis::GetNearestGrid(lat, lng, km);
  // Round64(..., 4) as whole ten-thousandths; a 0 has no sign, so "-0.0000"
  // never names a cell of its own.
  const int64_t klat = std::llround(glat * 1e4);
  const int64_t klng = std::llround(glng * 1e4);
  std::string id;
  id.reserve(24);
  appendTenThousandths(id, klng);
  id.push_back(',');
  appendTenThousandths(id, klat);
  return {std::move(id), static_cast<double>(klng) / 1e4, static_cast<double>(klat) / 1e4};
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
