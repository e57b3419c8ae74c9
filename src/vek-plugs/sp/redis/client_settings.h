// The settings of a Redis connection text that every user of Redis reads
// the same way: address and account, the bounds of one reply and the
// deadline of a command.
#pragma once

#include <string>

#include "corekit/strmap.h"
#include "vek-plugs/sp/redis/redis_client.h"

namespace redis {

// "reply-max-bytes", "reply-max-elements", "reply-max-depth",
// "command-timeout-ms": part of a client's key when present, so users of
// other bounds get clients of their own.
const corekit::StrMap::KeyList& TuningKeys();
// keys followed by TuningKeys().
corekit::StrMap::KeyList WithTuningKeys(corekit::StrMap::KeyList keys);

// The options of a settings map whose address is under addrKey. Missing
// or unreadable values keep the defaults; values below their floor are
// raised to it (a byte bound under one read's worth, a depth the parser
// cannot reach).
ClientOptions OptionsOf(const corekit::StrMap& m, const std::string& addrKey);

}  // namespace redis
