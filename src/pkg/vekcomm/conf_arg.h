// The configuration argument of the position factories' creation functions:
// a corekit::StrMap, or URL-form text decoded into one. Thread-safe.
#pragma once

#include "corekit/args.h"
#include "corekit/strmap.h"

namespace vekcomm {

// The first argument as a map; any other argument, or none, gives an empty
// map (every key at its default).
corekit::StrMap ConfMapOf(const corekit::Args& args);

}  // namespace vekcomm
