// Fixed-width number text of the diagnostic dumps. Thread-safe.
#pragma once

#include <string>

namespace gnss {

// 14 characters: 14 blanks for 0, else "%.3f" right-aligned in 13 and one
// blank (a longer number is not cut).
std::string RinexFormatFloat(double v);

}  // namespace gnss
