// Process-wide values of the core library; never changed.
#pragma once

#include <cstdint>

#include "corekit/error.h"

namespace corekit {

// Compared by identity (==): there is one error object of each.
extern const Error& ErrUnsupported;    // "unsupported": a shared object lacks a capability
extern const Error& ErrInvalidObject;  // "invalid object": a stream node has no connection object

// Size units.
inline constexpr int64_t KB = 1024;
inline constexpr int64_t MB = KB << 10;
inline constexpr int64_t GB = KB << 20;
inline constexpr int64_t TB = KB << 30;

}  // namespace corekit
