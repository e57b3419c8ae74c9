// Size units and human-readable sizes. Thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "corekit/values.h"

namespace utils {

using corekit::GB;
using corekit::KB;
using corekit::MB;
using corekit::TB;

// "%.2f TB ", "%.2f GB ", "%.2f MB ", "%.2f KB " for the largest unit the
// size exceeds (strictly), else "%d B": 1024 gives "1024 B".
std::string HumanFilesizeU(uint64_t n);
// HumanFilesizeU of the same bits.
std::string HumanFilesize(int64_t n);

}  // namespace utils
