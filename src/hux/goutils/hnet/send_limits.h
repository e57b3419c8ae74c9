// How far the peer of a TCP connection may fall behind what is sent to it.
// Sends never wait for the peer: what its socket does not take at once
// waits in the connection's queue and goes out from the connection's
// writer. The connection is closed as a slow consumer when
//   - a write of its writer makes no progress for the write deadline,
//   - its direct sends waiting stay over the backlog bound for longer than
//     the write deadline, or
//   - a direct send would take them past four times the bound.
#pragma once

#include <cstdint>

#include "corekit/time.h"

namespace hnet {

inline constexpr int64_t kDefaultSendBacklogBound = 1 << 20;
inline constexpr corekit::Duration kDefaultWriteDeadline = 10 * corekit::Second;

}  // namespace hnet
