/*
 * Turns positions into S2 cells and searches a list around a query cell: S2FindNearest builds the
 * query's block once with AllNeig, then InBlock filters each element before its distance is
 * measured.
 */
#include "pkg/s2u/s2_cells.h"

#include <algorithm>

namespace s2u {

S2CellId CellIDFromLatLng(double lat, double lng) { return S2CellId(S2LatLng::FromDegrees(lat, lng)); }

double DistanceCellID(S2CellId a, S2CellId b) {
  return a.ToLatLng().GetDistance(b.ToLatLng()).radians() * kSphereRadius;
}

std::pair<double, double> CellCentreDegrees(S2CellId cell) {
  const S2LatLng ll = cell.ToLatLng();
  return {ll.lat().radians() / kRadPerDeg, ll.lng().radians() / kRadPerDeg};
}

S2CellId CellAtLevel(double lat, double lng, int level) {
  return CellIDFromLatLng(lat, lng).parent(std::clamp(level, 0, S2CellId::kMaxLevel));
}

std::vector<S2CellId> AllNeig(S2CellId cell, int level) {
  // parent() needs a level no finer than the cell's own, hence the upper bound: a level 4 cell
  // asked for level 10 stays at 4.
  const S2CellId p = cell.parent(std::clamp(level, 0, cell.level()));
  std::vector<S2CellId> block;
  block.reserve(9);
  p.AppendAllNeighbors(p.level(), &block);
  block.push_back(p);
  return block;
}

bool InBlock(const std::vector<S2CellId>& block, S2CellId cell, int level) {
  const S2CellId p = cell.parent(std::clamp(level, 0, cell.level()));
  return std::find(block.begin(), block.end(), p) != block.end();
}

S2Nearest S2FindNearest(S2CellId q, const std::vector<S2CellId>& cells, int level) {
  S2Nearest best;
  if (cells.empty()) return best;
  const std::vector<S2CellId> block = AllNeig(q, level);
  for (size_t i = 0; i < cells.size(); ++i) {
    if (!InBlock(block, cells[i], level)) continue;
    const double d = DistanceCellID(cells[i], q);
    // found is tested first, so the default 9999999 never competes as a distance; the strict <
    // keeps the earlier of two equally near elements.
    if (!best.found || d < best.dis) best = S2Nearest{static_cast<int64_t>(i), true, d};
  }
  return best;
}

}  // namespace s2u
