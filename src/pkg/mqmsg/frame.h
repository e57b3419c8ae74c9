// The binary request/response frame: a length prefix, a URL-form head of
// that many bytes, and the rest of the message as the body. The prefix
// holds the head's length in 7-bit groups, most significant first, bit 7
// set in the last byte only; writers use the fewest bytes (at most 4, so
// heads up to 268435455 bytes). Pure functions, thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "corekit/byte_builder.h"
#include "corekit/error.h"

namespace mqmsg {

inline constexpr int64_t kMaxHeadLen = 268435455;
// Longer prefixes are no frame of ours, whatever follows.
inline constexpr int64_t kMaxPrefixBytes = 5;

// "EOF": the bytes end before the prefix does.
extern const corekit::Error& ErrEOF;
// "need more data": the head runs past the bytes.
extern const corekit::Error& ErrNeedMore;
// "invalid length prefix": no end within kMaxPrefixBytes bytes.
extern const corekit::Error& ErrBadPrefix;

// (bytes written, none); above kMaxHeadLen nothing is written and the
// error is "overrange 268435455".
std::pair<int64_t, corekit::Error> WriteLen(corekit::BytesBuilder& w, int64_t length);
// Reads the prefix at the start of in into value: (bytes consumed, none),
// or the bytes consumed so far with ErrEOF or ErrBadPrefix.
std::pair<int64_t, corekit::Error> ReadLen(std::string_view in, int64_t& value);
// Prefix, head and body: (their length, none), or (0, the prefix error).
std::pair<int64_t, corekit::Error> PackMsg(corekit::BytesBuilder& w, std::string_view head, std::string_view body);
// (head, body, none); the body is a view into in.
std::tuple<std::string, std::string_view, corekit::Error> ExtractMsg(std::string_view in);

}  // namespace mqmsg
