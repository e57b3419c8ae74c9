// Secrets shown on status pages and in logs. Thread-safe (no state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace utils {

// Mode 0: the text itself. Any other mode: "********" whatever the length
// (the empty text stays empty unless mode > 1), so no byte of the secret
// and not even its length is shown.
std::string PassForShow(std::string_view text, int64_t mode);

}  // namespace utils
