// Filling texts to fixed byte widths. Thread-safe (no state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/text_trim.h"

namespace utils {

// AddPrefixForWidth(text, width, pad) / AddSuffixForWidth: the pad repeated
// in front of / behind the text until it is width bytes long; an empty pad
// means one blank, a longer pad is cut to exactly the missing bytes.
using corekit::AddPrefixForWidth;
using corekit::AddSuffixForWidth;

// Each number formatted with the printf format and right-aligned with
// blanks to width, all concatenated; when total_width > 0, blanks are
// added behind up to total_width.
std::string FormatFloatVlst(std::string_view format, int64_t width, int64_t total_width,
                            const std::vector<double>& numbers);

}  // namespace utils
