// The bias grids of the network bias plugin: one network type's nodes,
// each with the delta of that network's coordinates against the service's
// own network for the frame codes 1 CGCS2000, 2 WGS84, 3 ITRF2008. The
// file: "#" header lines of "key=value;..." ("type" must be "itrf-bias";
// "gridlng", "gridlat", "startlng", "startlat" in degrees) ended by the
// first other line, then rows ",lng-lat[-h],code,dX,dY,dZ". Thread-safe
// once built (no state of their own).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "corekit/error.h"
#include "hux/goutils/gis/grid.h"
#include "hux/goutils/utils/bytes_builder.h"
#include "pkg/itrf/frame_delta_node.h"
#include "pkg/itrf/pivot_convert.h"

namespace itrf {

struct VrsITRFBiasItem : FrameDeltaNode {
  // The Earth-centred position at (B, L, h) minus the delta of the code.
  std::array<double, 3> Xyz(uint8_t code, double h) const;
};

struct BiasType {
  std::string id;
  gis::TGisGridV3 gridOp;
  std::unordered_map<std::string, VrsITRFBiasItem> lst;
};

// Parses data into the type. head 1 takes the header's grid; otherwise the
// header's steps must equal the type's ("配置不匹配"). Other refusals:
// "非法文件数据类型", "没有指定grid-lng和grid-lat配置", and a row's delta that
// does not read as a number ("文件%s第%d行数据无法解析:%s"); on a refusal
// the type may hold part of the data, so callers parse into a copy.
corekit::Error ReloadItrfBiasFromBuf(BiasType& type, std::string_view data, int8_t head, const std::string& name);

// The delta of the code at (lng, lat) from the nodes at the corners of the
// type's grid cell, weighted by inverse distance; a node counts only when
// all three components are non-zero, and keeps its share of the weights
// otherwise. None without nodes at the corners, and for code 0.
std::optional<Xyz> InnerCalcuDeltaXyz(const BiasType& type, uint8_t code, double lng, double lat,
                                      utils::BytesBuilder* detail);

}  // namespace itrf
