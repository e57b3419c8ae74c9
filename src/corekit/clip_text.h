// Outside text (request bodies and paths, plugin definitions, failure
// texts) as it goes into logs and dump files: at most a few KiB of it, with
// its full length, so that no client decides how much is written.
// Thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corekit {

inline constexpr size_t kClipTextBytes = 4096;

// The text itself when it is at most `keep` bytes; else its first `keep`
// bytes, cut back to a whole UTF-8 character, and "...(共N字节)".
std::string ClipText(std::string_view text, size_t keep = kClipTextBytes);

}  // namespace corekit
