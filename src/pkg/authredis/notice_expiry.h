// The expiry an activation notice reports.
#pragma once

#include <cstdint>

#include "corekit/time.h"

namespace authredis {

// e = start + duration, then by flag: 0 one second before e's day begins,
// 1 the end of e's day, 2 e itself, any other the end of e's day when e
// falls at 18:00 or later, else e. Times are local.
corekit::Time ActiveExpiry(const corekit::Time& start, corekit::Duration dura, int8_t flag);

}  // namespace authredis
