// The table text of the S2 frame offset plugin: lines "lng-lat[-h],code,
// dX,dY,dZ" ("#" and empty lines skipped), one S2 table per frame code.
// An offset that does not read as a number is the missing marker.
// Thread-safe (no state).
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "corekit/error.h"
#include "pkg/dem/rows_read.h"
#include "pkg/s2u/interpose.h"

namespace itrf {

using S2OffsetTables = std::map<uint8_t, std::shared_ptr<s2u::S2Interpose>>;

// The tables of the codes the text holds and the lines taken and dropped. A read error
// stops the load with "name: error" and no tables, so a cut-off source
// never replaces the tables in use.
std::tuple<S2OffsetTables, dem::RowsRead, corekit::Error> ReadS2OffsetTables(std::istream& in, const std::string& name,
                                                                       double invalidV);

}  // namespace itrf
