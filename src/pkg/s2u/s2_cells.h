// S2 cell helpers shared by the position plugins: leaf cells of positions,
// distances between cells, the block of a cell and its neighbours, and the
// nearest cell of a list inside that block. Degrees at the interfaces;
// distances are the S2 angle times the sphere radius 6378137 m. Pure
// functions: thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "s2/s2cell_id.h"
#include "s2/s2latlng.h"

namespace s2u {

inline constexpr double kRadPerDeg = 0.017453292519943295;
inline constexpr double kSphereRadius = 6378137.0;

// The leaf cell (level 30) of a position.
S2CellId CellIDFromLatLng(double lat, double lng);
// Metres between the centres of two cells.
double DistanceCellID(S2CellId a, S2CellId b);
// (latitude, longitude) of a cell's centre in degrees.
std::pair<double, double> CellCentreDegrees(S2CellId cell);
// The cell at the level containing the position; a level outside 0 to 30
// is taken as the nearest of them.
S2CellId CellAtLevel(double lat, double lng, int level);

// The parent of cell at level (the cell itself when it is coarser) and its
// neighbours at that level (edge and corner, up to eight; next to a cube
// corner one may repeat), the parent last.
std::vector<S2CellId> AllNeig(S2CellId cell, int level);
// Whether cell's parent at level is one of the block's cells.
bool InBlock(const std::vector<S2CellId>& block, S2CellId cell, int level);

struct S2Nearest {
  int64_t index = -1;
  bool found = false;
  double dis = 9999999.0;
};
// The element of cells nearest to q among those inside q's block at level;
// elements outside it are ignored however close they are.
S2Nearest S2FindNearest(S2CellId q, const std::vector<S2CellId>& cells, int level);

}  // namespace s2u
