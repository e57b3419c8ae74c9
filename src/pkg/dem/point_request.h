// Value request 1 of the interpolating plugins: latitude, longitude and
// the value to give where nothing is found, three doubles. Thread-safe
// (no state).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "corekit/args.h"

namespace dem {

// The three doubles of request 1; none for another code or other arguments.
std::optional<std::array<double, 3>> PointRequest(int64_t code, const corekit::Args& args);

}  // namespace dem
