// Setting texts of the Redis plugins: flags, decimal numbers and pattern
// lists. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wredis {

// "true", "TRUE", "1", "YES", "yes", and with withShi also "是".
bool IsTrueText(std::string_view text, bool withShi);
// A whole decimal integer, else none.
std::optional<int64_t> ParseDecimal(std::string_view text);
inline int64_t ParseDecimalOr(std::string_view text, int64_t def) { return ParseDecimal(text).value_or(def); }
// The ","-separated elements that are not blank once blanks, tabs, CR and
// LF are trimmed; kept as written, untrimmed.
std::vector<std::string> SplitPatterns(std::string_view text);
// The ","-separated elements as written, empty ones included.
std::vector<std::string> SplitElements(std::string_view text);

}  // namespace wredis
