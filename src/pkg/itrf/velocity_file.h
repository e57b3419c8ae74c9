// The velocity file of the frame velocity plugin: "#" header lines of
// "key=value;..." pairs ("grid-ls", "grid-bs" in arc-seconds, "startlng",
// "startlat", "endlng", "endlat" in degrees) and data rows "lng,lat,code,
// dX,dY,dZ,vX,vY,vZ" for the frame codes 1 CGCS2000, 2 WGS84, 3 ITRF2008.
// A frame's grid is laid out by the header read up to its first row.
// Thread-safe (no state).
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <utility>

#include "corekit/error.h"
#include "hux/goutils/gis/grid_interpose_vlst.h"

namespace itrf {

struct VelocityFrame {
  std::shared_ptr<gis::GisInterposeVlst> grid = std::make_shared<gis::GisInterposeVlst>();
  bool headflag = false;  // laid out from the header
  int64_t datan = 0;      // rows of the frame, also those outside its grid
};

// Frames 1, 2, 3 at [0], [1], [2].
using VelocityFrames = std::array<VelocityFrame, 3>;

// The frames of the file. A read error, a number of a row that does not
// read as one ("文件%s第%d行数据无法解析:%s"), a header number that does
// not read as one or whose steps and extents give no sane grid ("格网参数
// 无效:..."), or a file of which no frame keeps a row ("文件%s没有可用的数据
// 行", with why a frame had no grid) fails the whole load; the error's
// code is the frame code it concerns (1 for read errors and for no rows).
std::pair<VelocityFrames, corekit::Error> ReloadItrfVelocityFile(std::istream& in, const std::string& name);

// "[CGCS2000]", "[WGS84]", "[ITRF2008]" for the codes 1 to 3.
std::string FramePrefix(int64_t code);

}  // namespace itrf
