// What a table load made of its source's lines: the rows it took and the
// data lines it dropped (comments and empty lines are neither).
#pragma once

#include <cstdint>

namespace dem {

struct RowsRead {
  int64_t taken = 0;
  int64_t dropped = 0;
};

}  // namespace dem
