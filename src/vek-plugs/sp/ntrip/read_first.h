// The first reply of a caster to an NTRIP client request: read and
// classified before any stream data is handed on. Pure over its reader,
// so it runs on any thread that owns the connection.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <tuple>

#include "corekit/byte_builder.h"
#include "corekit/error.h"
#include "corekit/time.h"

namespace ntrip {

// Reads once into buf waiting at most `within`: (count, none), or a
// failure: vnet::ErrReadTimeout() when the time ran out, vnet::ErrEOF() at
// the peer's end, another error otherwise.
using ReplyReader = std::function<std::pair<int64_t, corekit::Error>(std::span<char> buf, corekit::Duration within)>;

// How long the whole reply may take, and the most of it that is read.
inline constexpr corekit::Duration kReplyWait = 10 * corekit::Second;
inline constexpr int64_t kMaxReplyHead = 8192;

// (1 accepted, -1 refused, 0 neither; the reply text; error). After an
// acceptance b holds the bytes that followed the reply line, its blank
// lines dropped. A refusal or source table is read until the peer ends;
// a reply that reaches kMaxReplyHead bytes, or ends without any decision,
// is no acceptance, and one over the bound fails with its own error. A
// read that fails before any reply came gives its error's text as the
// reply text, so that the drop it causes has a reason.
std::tuple<int8_t, std::string, corekit::Error> NtripCliReadFirst(const ReplyReader& read, corekit::BytesBuilder& b);

}  // namespace ntrip
