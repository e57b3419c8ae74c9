// gis::GisInterposeV3: a single-value grid (heights) loaded from the binary
// grid file, interpolated at a position from the four nodes around it by
// inverse distance.
//
// File: records introduced by a marker byte, numbers big-endian; other
// bytes where a marker is due are skipped.
//   0x0D header, 36 bytes: tag i32, position scale p u32, value scale q u32,
//        invalid value i32 (not scaled), columns u16, rows u16, start
//        longitude, longitude step, start latitude, latitude step (u32,
//        degrees × p).
//   0x10 row, one i32 per column, west to east; row 0 at the start latitude.
// Node values are float(raw) / float(q) in single precision.
//
// Thread-safe: a reload swaps the whole table at once, so a lookup sees
// either the old grid or the new one, never a mix.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/error.h"
#include "hux/goutils/gis/grid.h"
#include "hux/goutils/utils/bytes_builder.h"

namespace gis {

class GisInterposeV3 {
 public:
  // (rows read, error). A failed load leaves the loaded table as it was;
  // so does a header with a scale or a step of 0, no nodes, or nodes past
  // latitude 90 or longitude 360 ("非法的文件头:...").
  std::pair<int64_t, corekit::Error> CheckReloadFromFile(const std::string& path);
  // The same from the file's bytes.
  std::pair<int64_t, corekit::Error> ReloadFromBuf(std::string_view data);

  // (found, value) from the valid nodes among the four around the point;
  // trace, when given, receives a line per node used.
  std::pair<bool, double> GetValue(double lat, double lng, utils::BytesBuilder* trace) const;
  // The nearest node's value; the invalid value outside the grid.
  double FindBaseItemByBL(double lat, double lng) const;
  // "cnt=%d;startlng=%.4f;startlat:%.4f;gridlng=%.4f;gridlat=%.4f", or
  // "NULL" without values.
  std::string Status() const;
  // Rows of the last successful load.
  int64_t Count() const;
  double InvalidVal() const;

 private:
  struct Table {
    int64_t cnt = 0;
    int32_t datatag = 0;
    double invalidValue = 0;
    TGisGridV3 gridOpt;
    int64_t xFieldN = 0;
    int64_t yFieldN = 0;
    std::vector<float> lst;  // index = column + xFieldN × row

    double valueAt(double lat, double lng) const;
  };

  std::shared_ptr<const Table> snapshot() const;

  mutable std::mutex mu;
  std::shared_ptr<const Table> table = std::make_shared<Table>();  // guarded by mu
};

}  // namespace gis
