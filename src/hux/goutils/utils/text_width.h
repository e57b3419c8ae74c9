// Filling texts to fixed byte widths. Thread-safe (no state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace utils {

// The pad repeated in front until the text is width bytes long; an empty
// pad means one blank, a longer pad is cut to exactly the missing bytes.
std::string AddPrefixForWidth(std::string_view text, int64_t width, std::string_view pad);

// The same behind the text.
std::string AddSuffixForWidth(std::string_view text, int64_t width, std::string_view pad);

// Each number formatted with the printf format and right-aligned with
// blanks to width, all concatenated; when total_width > 0, blanks are
// added behind up to total_width.
std::string FormatFloatVlst(std::string_view format, int64_t width, int64_t total_width,
                            const std::vector<double>& numbers);

}  // namespace utils
