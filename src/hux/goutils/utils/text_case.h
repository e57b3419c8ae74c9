// Comparisons of texts without regard to case, on their Unicode
// lower-case forms. Thread-safe (no state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace utils {

// Index of the first element whose lower-case form equals the text's, or -1.
int64_t StrIndexIgnoreCase(std::string_view text, const std::vector<std::string>& list);

// 0 when the lower-case forms are equal, else -1 when lower(a) sorts
// before lower(b) by bytes, 1 otherwise.
int CompareIgnoreCase(std::string_view a, std::string_view b);

}  // namespace utils
