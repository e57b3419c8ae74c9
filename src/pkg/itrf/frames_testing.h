// Test helpers of the frame plugins: the committed ITRF2008 -> ITRF2014
// check table and its reading. Header-only; for tests.
#pragma once

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "pkg/dem/position_testing.h"

namespace itrf::testing {

struct CheckPoint {
  std::array<double, 3> itrf2008;
  std::array<double, 3> itrf2014At2016;
  std::array<double, 3> itrf2014At2024;  // 2024-01-01
};

inline std::vector<CheckPoint> CheckTable() {
  std::vector<CheckPoint> rows;
  std::istringstream in(dem::testing::FixtureText("itrf2008_to_itrf2014.txt"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream l(line);
    CheckPoint p;
    for (auto* a : {&p.itrf2008, &p.itrf2014At2016, &p.itrf2014At2024}) l >> (*a)[0] >> (*a)[1] >> (*a)[2];
    rows.push_back(p);
  }
  EXPECT_FALSE(rows.empty());
  if (rows.empty()) rows.emplace_back();  // the failure above tells; callers may take front()
  return rows;
}

// Rounding to 0.1 mm at each step and the interpolation between nodes.
inline constexpr double kTolerance = 0.0002;

}  // namespace itrf::testing
