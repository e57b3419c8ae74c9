// The offset file of the frame offset plugin and its coverage check.
// Header lines "#type=itrf-offset;grid-ls=..;grid-bs=.." (steps in
// arc-seconds, the last values of the file win); once "type" has been
// "itrf-offset", rows "lng-lat[-h],code,dX,dY,dZ" follow, code 1 CGCS2000,
// 2 WGS84, 3 ITRF2008. Thread-safe (no state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "corekit/error.h"
#include "hux/goutils/gis/polygon.h"
#include "pkg/itrf/frame_delta_node.h"

namespace itrf {

using VrsITRFOffsetItem = FrameDeltaNode;

struct OffsetNodes {
  double lsecs = 0;
  double bsecs = 0;
  int64_t datan = 0;  // data rows taken
  std::unordered_map<std::string, VrsITRFOffsetItem> lst;
};

// A row's offset that does not read as a number refuses the file with
// "文件%s第%d行数据无法解析:%s".
std::pair<OffsetNodes, corekit::Error> ReloadItrfOffsetFromBuf(std::string_view data, const std::string& name);

// The service outline used by default: the vertices of the outline known
// here, "x y" pairs (longitude latitude).
inline constexpr std::string_view kDefaultOutline =
    "87.338 49.041,90.943 47.163,91.031 45.402,95.514 44.406,86.816 49.371,87.342 49.3";

struct Coverage {
  int64_t covered = 0;    // cells with at least 2 of their 4 nodes
  std::string uncovered;  // "%.6f %.6f\r\n" per uncovered cell's first sample
};

// Samples over the outline's box (0.095596713° east, 0.09009009009009°
// south), each cell of the nodes' grid judged once.
Coverage CheckCoverage(const gis::Polygon& outline, const OffsetNodes& nodes);

}  // namespace itrf
