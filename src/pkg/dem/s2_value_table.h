// The text table of the S2 value plugin: one row per line, "id,lat,lng,v1"
// or "id,lat,lng,v1,rest"; "#" lines and empty lines skipped. A field that
// does not read as a number is the missing marker; a row off latitude
// ±90 or longitude ±180 is not kept. Thread-safe (no state).
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "corekit/error.h"
#include "pkg/dem/rows_read.h"
#include "pkg/s2u/interpose.h"

namespace dem {

struct S2ValueRow {
  bool ok = false;  // kept under the value index
  std::string id;
  double lat = 0;
  double lng = 0;
  std::vector<double> values;
};

// One line. valIndex -1 needs every value present, k >= 0 the value k.
S2ValueRow StrTo3FloatList(std::string_view line, double invalidV, int64_t valIndex);

// A new table of the kept rows, with the rows kept and dropped. A read error stops the
// load with "name: error" and no table, so a cut-off source never passes
// for a short one; a source without a kept row fails the same way.
std::tuple<std::shared_ptr<s2u::S2Interpose>, RowsRead, corekit::Error> ReadS2ValueTable(std::istream& in,
                                                                                         const std::string& name,
                                                                                         double invalidV,
                                                                                         int64_t valIndex);

}  // namespace dem
