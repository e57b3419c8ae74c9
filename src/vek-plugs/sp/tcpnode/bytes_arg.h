// The payload of a node's Pub. Thread-safe (no state).
#pragma once

#include "corekit/args.h"
#include "corekit/bytes.h"

namespace tcpnode {

// The first argument as bytes (shared, not copied) or text (its bytes);
// false without one of those.
bool BytesArg(const corekit::Args& args, corekit::Bytes& out);

}  // namespace tcpnode
