// Inverse-distance weighting shared by the grid and S2 tables, and the
// value-list text of their trace lines. Thread-safe (no state).
#pragma once

#include <string>
#include <vector>

namespace gis {

// Replaces each distance of exactly 0 by 0.00001 m (so a node at the
// position carries nearly all the weight) and returns the weights
// (1/d) / Σ(1/d), summed in list order.
std::vector<double> IdwWeights(std::vector<double>& dis);

// "[v1 v2 ...]" with 20 decimals each.
std::string ValueListText(const std::vector<double>& values);

}  // namespace gis
